#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <chrono>
#include <optional>

class QLabel;

// What the application's one snack-bar builder produces: a floating bar with the
// message in white text of size 14, a background colour, corner radius 8, shown for 3 s.
struct SnackBarOptions {
    QString message;
    QColor background;
    std::chrono::milliseconds duration{3000};
    QColor textColor{Qt::white};
    int textPixelSize = 14;
    int cornerRadius = 8;
};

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

    // Height of the bar at a given width (the message wraps).
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SnackBarOptions options_;
    QLabel *label_ = nullptr;
};
