#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/emoji/whole_emoji.h"

class QVBoxLayout;
class QToolButton;

// The small draggable bubble shown over a page during a call: the caller's name; a click
// opens a menu (back to the call, mute, end, share). Dropped, it stays inside its parent:
// x within 0 … width − 160 and y within 0 … height − 56. Hidden while it holds the
// keyboard, the bubble gives it back to where it was before (or to the page under it).
class FloatingCallBubble : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> goToCall;
        std::function<void()> mute;
        std::function<void()> end;
        std::function<void()> share;
    };

    FloatingCallBubble(Actions actions, QWidget *parent);
    ~FloatingCallBubble() override;

    void setCall(const QString &callerName, bool muted, bool sharing);
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // Where a bubble dropped at `drop` lands inside an area of `area`.
    static QPoint clampedPosition(QPoint drop, QSize area);
    // The menu's items in order (for tests): go to call, mute/unmute, end, share.
    QList<QToolButton *> menuItems() const;

    QSize sizeHint() const override;
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeMenu();
    // The bubble or its menu has the keyboard.
    bool holds(const QWidget *widget) const;
    bool holdsKeyboard() const;
    void noteFocusChange(QWidget *old, QWidget *now);
    void giveKeyboardBack();
    QToolButton *addItem(const QString &iconName, const QString &label, const QColor &color,
                         std::function<void()> action);

    Actions actions_;
    QString callerName_;
    WholeEmoji::FittedText nameLine_;  // the caller's name, each emoji one picture
    bool muted_ = false;
    bool sharing_ = false;
    bool expanded_ = false;
    bool dragging_ = false;
    QPoint grab_;
    QPoint pressAt_;
    QWidget *menu_;
    QVBoxLayout *menuLayout_;
    QPointer<QWidget> keyboardBefore_;  // where the keyboard was before the bubble took it
};
