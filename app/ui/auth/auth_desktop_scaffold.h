#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class AuthCardColumn;
class AuthHeroPanel;
class QFrame;
class QScrollArea;
class QToolButton;

// The frame of the sign-in pages. From a width of 920 it shows two equal halves, the
// hero panel on the left and the form area on the right; below that, the form area
// alone with the logo above the title. The form area holds a settings button in its
// top-right corner and, centred and scrolling, a card (at most 440 wide) with an optional
// back pill, the title, the subtitle, the page's form and an optional footer.
class AuthDesktopScaffold : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;  // translation keys
        QString subtitle;
        QWidget *child = nullptr;
        QWidget *footer = nullptr;  // optional
        bool showBack = false;
        QString heroTitle;
        QString heroSubtitle;
    };

    explicit AuthDesktopScaffold(Content content, QWidget *parent = nullptr);

    static constexpr int kTwoPaneWidth = 920;

    bool isWide() const { return wide_; }
    AuthHeroPanel *heroPanel() const { return hero_; }
    QWidget *formArea() const { return formArea_; }
    QFrame *card() const { return card_; }
    QWidget *compactLogo() const { return compactLogo_; }
    QToolButton *settingsButton() const { return settings_; }
    QWidget *backPill() const { return back_; }

    // What going back does first (the back pill, Escape, Alt+Left): a page with steps of
    // its own steps back and answers true; false leaves the page.
    void setBackHandler(std::function<bool()> handler);
    void goBack();
    // Puts the focus into the first empty field of the form (or its first field), unless
    // it already is somewhere on this page.
    void focusFirstField();
    // Where the focus goes instead, when the page knows better (none: the rule above).
    void setFirstFocus(std::function<QWidget *()> choose);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    bool wide_ = false;
    AuthHeroPanel *hero_ = nullptr;
    QWidget *formArea_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    AuthCardColumn *column_ = nullptr;
    QFrame *card_ = nullptr;
    QWidget *compactLogo_ = nullptr;
    QWidget *compactLogoGap_ = nullptr;
    QToolButton *settings_ = nullptr;
    QWidget *back_ = nullptr;
    std::function<bool()> backHandler_;
    std::function<QWidget *()> firstFocus_;
};
