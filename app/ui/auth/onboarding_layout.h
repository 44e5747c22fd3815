#pragma once

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QVariantAnimation;
class QScrollArea;

// The frame of the e-mail verification page: a header on the onboarding background
// (a back button while an input has focus, the logo, a settings button, and the page's
// own header content, hidden while an input has focus) above a card with rounded top
// corners holding the page's content. The header measures itself; the card's top follows
// its height with a short animation.
class OnboardingLayout : public QWidget {
    Q_OBJECT
public:
    // Builds the page's extra header content once, as a child of `parent`.
    using HeaderBuilder = std::function<QWidget *(QWidget *parent)>;

    OnboardingLayout(QWidget *child, HeaderBuilder headerBuilder, bool inputFocused = false,
                     std::optional<QMargins> padding = std::nullopt, QWidget *parent = nullptr);

    bool inputFocused() const { return inputFocused_; }
    void setInputFocused(bool focused);

    // The header's last measured height (160 until the first measurement).
    int measuredHeaderHeight() const { return measuredHeight_; }
    // Where the card's top currently stands (follows the measurement with an animation).
    int contentTop() const { return contentTop_; }

    QWidget *header() const { return header_; }
    QWidget *headerContent() const { return headerContent_; }
    QToolButton *backButton() const { return back_; }
    QToolButton *settingsButton() const { return settings_; }

    static constexpr int kInitialHeaderHeight = 160;

    // Back to the page below, when there is one (the back button, Escape, Alt+Left).
    void goBack();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void scheduleMeasure();
    void measure();
    void placeChildren();
    void updateBackButton();
    void restyle();

    bool inputFocused_ = false;
    int measuredHeight_ = kInitialHeaderHeight;
    int contentTop_ = kInitialHeaderHeight;
    bool measureScheduled_ = false;
    QWidget *header_ = nullptr;
    QWidget *headerContent_ = nullptr;
    QToolButton *back_ = nullptr;
    QToolButton *settings_ = nullptr;
    QWidget *card_ = nullptr;
    QWidget *content_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVariantAnimation *slide_ = nullptr;
};
