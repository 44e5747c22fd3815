#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// What the application's one snack-bar builder produces: a floating bar with the
// message in white text of size 14, a background colour darkened where needed so the text
// reads at 4.5:1, corner radius 8, shown for 3 s or longer for a longer message.
struct SnackBarOptions {
    QString message;
    QColor background;
    std::chrono::milliseconds duration{3000};
    QColor textColor{Qt::white};
    int textPixelSize = 14;
    int cornerRadius = 8;
    // A button at the end of the bar, none without a label: a click ends the bar and runs
    // `onAction`.
    QString actionLabel;
    std::function<void()> onAction;
};

namespace SnackBarContrast {
inline constexpr double kMinimumRatio = 4.5;  // WCAG AA for body text
// The WCAG contrast ratio of two opaque colours.
double ratio(const QColor &a, const QColor &b);
// The background itself when `text` reads on it at kMinimumRatio, else the nearest
// darker (or, for dark text, lighter) colour of the same hue where it does.
QColor readableBackground(const QColor &background, const QColor &text);
}  // namespace SnackBarContrast

// The application's snack bar; without a colour it uses the default #1E1E2E.
SnackBarOptions appSnackBar(const QString &message, std::optional<QColor> backgroundColor = std::nullopt);

// The bar itself. The message is plain text: server messages are never read as markup.
class SnackBarWidget : public QFrame {
    Q_OBJECT
public:
    explicit SnackBarWidget(const SnackBarOptions &options, QWidget *parent = nullptr);

    const SnackBarOptions &options() const { return options_; }
    QString text() const;
    const QLabel *label() const { return label_; }
    // Null without an action.
    QPushButton *actionButton() const { return action_; }

    // Height of the bar at a given width (the message wraps).
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SnackBarOptions options_;
    QLabel *label_ = nullptr;
    QPushButton *action_ = nullptr;
};
