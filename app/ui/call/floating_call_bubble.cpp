/*
 * Draws a pill-shaped call bubble with the caller's name, and opens a menu placed just below it on
 * a click or on Space, Return or Enter. The menu is a sibling of the bubble under the same parent.
 * setCall rebuilds it, and placeMenu moves it whenever the bubble moves, so the two stay together
 * while dragged. Press, move and release tell a drag (at least 4 pixels of travel) from a click,
 * and a drop is clamped inside the parent. Through the application's focus-change signal, the
 * bubble remembers who had the keyboard before it or its menu took it, and gives it back when
 * hidden.
 */
#include "ui/call/floating_call_bubble.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <utility>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "ui/emoji/whole_emoji.h"

namespace {

// The clamp keeps this much room from the right and bottom edges, whatever the bubble's current
// size.
constexpr int kClampWidth = 160;
constexpr int kClampHeight = 56;
constexpr QColor kGreen(76, 175, 80);
constexpr QColor kRedAccent(255, 82, 82);

// The dark rounded box behind the menu items.
class BubbleMenu : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 221));
        painter.drawRoundedRect(rect(), 16, 16);
    }
};

}  // namespace

FloatingCallBubble::FloatingCallBubble(Actions actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("floatingCallBubble"));
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // The menu belongs to the bubble's parent rather than the bubble, so it can lie outside the
    // bubble's rectangle. placeMenu positions it in the parent's coordinates.
    menu_ = new BubbleMenu(parent);
    menu_->setObjectName(QStringLiteral("floatingCallMenu"));
    menuLayout_ = new QVBoxLayout(menu_);
    menuLayout_->setContentsMargins(0, 8, 0, 8);
    menuLayout_->setSpacing(0);
    menu_->hide();
    move(20, 120);
    setCall(QString(), false, false);
    // Every focus change in the application is seen, so the previous holder is known whenever the
    // bubble takes the keyboard.
    connect(qApp, &QApplication::focusChanged, this, &FloatingCallBubble::noteFocusChange);
}

FloatingCallBubble::~FloatingCallBubble() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

bool FloatingCallBubble::holds(const QWidget *widget) const {
    // Menu items count too, since they are descendants of the menu rather than of the bubble.
    return widget != nullptr && (widget == this || menu_->isAncestorOf(widget));
}

bool FloatingCallBubble::holdsKeyboard() const {
    return holds(window()->focusWidget());
}

void FloatingCallBubble::noteFocusChange(QWidget *old, QWidget *now) {
    // Only a move from outside into the bubble or menu is recorded. Moves between the bubble and
    // its items keep the first outside holder.
    if (holds(now) && !holds(old)) {
        keyboardBefore_ = old;
    }
}

void FloatingCallBubble::setVisible(bool visible) {
    // Checked before hiding, while the bubble or its menu may still be the window's focus widget.
    const bool giveBack = !visible && holdsKeyboard();
    QWidget::setVisible(visible);
    if (giveBack) {
        giveKeyboardBack();
    }
}

void FloatingCallBubble::giveKeyboardBack() {
    // exchange clears the remembered holder, so each recorded holder is restored at most once.
    const QPointer<QWidget> before = std::exchange(keyboardBefore_, nullptr);
    // The previous holder must still exist, share this window, and be visible and enabled.
    // Otherwise the parent page takes the keyboard.
    if (before && before->window() == window() && before->isVisible() && before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason);
    } else if (parentWidget() != nullptr) {
        parentWidget()->setFocus(Qt::OtherFocusReason);  // the page under the bubble
    }
}

QPoint FloatingCallBubble::clampedPosition(QPoint drop, QSize area) {
    // For example, in a 400×300 area a drop at (500, -20) lands at (240, 0). An area smaller than
    // the limits pins that axis to 0.
    return QPoint(std::clamp(drop.x(), 0, std::max(0, area.width() - kClampWidth)),
                  std::clamp(drop.y(), 0, std::max(0, area.height() - kClampHeight)));
}

void FloatingCallBubble::setCall(const QString &callerName, bool muted, bool sharing) {
    callerName_ = callerName;
    muted_ = muted;
    sharing_ = sharing;
    setAccessibleName(callerName);
    // The menu's items follow the call.
    while (QLayoutItem *item = menuLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    addItem(QStringLiteral("phone_in_talk"), t(this, QStringLiteral("goToCall")), Qt::white, actions_.goToCall);
    addItem(muted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
            t(this, muted ? QStringLiteral("unmute") : QStringLiteral("mute")), Qt::white, actions_.mute);
    addItem(QStringLiteral("call_end"), t(this, QStringLiteral("endCall")), kRedAccent, actions_.end);
    addItem(sharing ? QStringLiteral("stop_screen_share") : QStringLiteral("screen_share"),
            t(this, sharing ? QStringLiteral("floatingCallStopScreenSharing") : QStringLiteral("startScreenSharing")),
            Qt::white, actions_.share);
    menu_->adjustSize();
    // The name sets the width, so the bubble is resized to its hint on each call update.
    resize(sizeHint());
    placeMenu();
    update();
}

QToolButton *FloatingCallBubble::addItem(const QString &iconName, const QString &label, const QColor &color,
                                         std::function<void()> action) {
    auto *item = new QToolButton(menu_);
    item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    item->setIcon(MaterialIcons::icon(iconName, color, 20));
    item->setIconSize(QSize(20, 20));
    item->setText(label);
    item->setCursor(Qt::PointingHandCursor);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    item->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; padding: 12px "
                                       "16px; font-size: 14px; text-align: left; }"
                                       "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,30); }"
                                       "QToolButton:pressed { background: rgba(255,255,255,55); }")
                            .arg(color.name()));
    // Each item closes the menu after running its action, even when the action is empty.
    connect(item, &QToolButton::clicked, this, [this, action = std::move(action)] {
        if (action) {
            action();
        }
        setExpanded(false);
    });
    menuLayout_->addWidget(item);
    return item;
}

QList<QToolButton *> FloatingCallBubble::menuItems() const {
    QList<QToolButton *> items;
    for (int i = 0; i < menuLayout_->count(); ++i) {
        items << qobject_cast<QToolButton *>(menuLayout_->itemAt(i)->widget());
    }
    return items;
}

void FloatingCallBubble::setExpanded(bool expanded) {
    expanded_ = expanded;
    placeMenu();
    // A menu closed under the keyboard hands it to the bubble, as a closed menu does to its button.
    const bool itemHadKeyboard = !expanded && menu_->isAncestorOf(window()->focusWidget());
    menu_->setVisible(expanded);
    if (itemHadKeyboard && isVisible()) {
        setFocus(Qt::OtherFocusReason);
    }
    if (expanded) {
        // Raised so the open menu is drawn over the page and the bubble's other siblings.
        menu_->raise();
    }
    update();
}

void FloatingCallBubble::placeMenu() {
    // Puts the menu 10 px right of and 57 px below the bubble's top-left corner.
    menu_->move(pos() + QPoint(10, 57));
}

QSize FloatingCallBubble::sizeHint() const {
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    // Each emoji as wide as the picture it is drawn as.
    const int text = qCeil(WholeEmoji::advance(callerName_, QFontMetricsF(font), font.pixelSize()));
    // The width is 14 padding, a 36 dot, a 10 gap, the name, a 4 gap, a 20 arrow and 14 padding.
    // The height is the dot with 10 above and below.
    return QSize(14 + 36 + 10 + text + 4 + 20 + 14, 10 + 36 + 10);
}

void FloatingCallBubble::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bubble turns slightly translucent while being dragged.
    painter.setOpacity(dragging_ ? 0.8 : 1.0);
    painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 2) : Qt::NoPen);
    painter.setBrush(underMouse() ? QColor(40, 40, 40) : Qt::black);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreen);
    const QPointF dot(14 + 18, height() / 2.0);
    painter.drawEllipse(dot, 18, 18);
    MaterialIcons::paint(painter, QRectF(dot.x() - 9, dot.y() - 9, 18, 18), QStringLiteral("call"), Qt::white);
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int textLeft = 14 + 36 + 10;
    // The name's box leaves 38 on the right for the arrow and its padding.
    nameLine_.draw(painter, QRect(textLeft, 0, width() - textLeft - 38, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   callerName_);
    QColor arrow(Qt::white);
    arrow.setAlphaF(0.6);
    MaterialIcons::paint(painter, QRectF(width() - 14 - 20, height() / 2.0 - 10, 20, 20),
                         expanded_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), arrow);
}

void FloatingCallBubble::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // grab_ is the press point inside the bubble, so the bubble keeps that offset under the cursor
    // while dragged.
    grab_ = event->position().toPoint();
    pressAt_ = event->globalPosition().toPoint();
    setCursor(Qt::ClosedHandCursor);
}

void FloatingCallBubble::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Travel under 4 pixels, measured as Manhattan length, still counts as a click. Once past it,
    // the rest of the press drags.
    if (!dragging_ && (event->globalPosition().toPoint() - pressAt_).manhattanLength() < 4) {
        return;
    }
    dragging_ = true;
    move(mapToParent(event->position().toPoint()) - grab_);
    placeMenu();
    update();
}

void FloatingCallBubble::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setCursor(Qt::OpenHandCursor);
    if (dragging_) {
        dragging_ = false;
        const QSize area = parentWidget() != nullptr ? parentWidget()->size() : QSize();
        // A missing parent gives an invalid size, and the max with 0 then clamps the drop to (0,
        // 0).
        move(clampedPosition(mapToParent(event->position().toPoint()) - grab_, area));
        placeMenu();
        update();
        return;
    }
    // A release without a drag toggles the menu.
    setExpanded(!expanded_);
}

void FloatingCallBubble::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        setExpanded(!expanded_);
        return;
    }
    if (event->key() == Qt::Key_Escape && expanded_) {
        setExpanded(false);
        return;
    }
    QWidget::keyPressEvent(event);
}
