/*
 * Draws and drives a round call button on top of QAbstractButton: the base class keeps the click,
 * press and focus logic, and this class supplies the geometry, painting and key handling. A Look
 * fixes the radius, icon size, colours and label size. sizeHint, hitButton and paintEvent all put
 * the circle's centre at the horizontal middle, 4 below the top, and the label 8 below the circle.
 * setLoading runs a 16 ms timer that turns the spinner, and while loading, hitButton rejects every
 * point.
 */
#include "ui/call/call_action_button.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "themes/material_icons.h"

namespace {

// Copies the widget's font and overrides only its pixel size, so sizeHint and paintEvent measure
// the same font.
QFont labelFont(const QWidget *widget, int size) {
    QFont font = widget->font();
    font.setPixelSize(size);
    return font;
}

}  // namespace

CallActionButton::CallActionButton(QString iconName, const QString &label, QColor background, QWidget *parent)
    : CallActionButton(std::move(iconName), label, std::move(background), Look{}, parent) {}

CallActionButton::CallActionButton(QString iconName, const QString &label, QColor background, Look look,
                                   QWidget *parent)
    : QAbstractButton(parent), iconName_(std::move(iconName)), background_(std::move(background)), look_(look) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Each 16 ms tick turns the spinner by 8 degrees, so one full turn takes 45 ticks, about 0.72
    // s; the modulo keeps the angle within 0 to 359.
    spinner_.setInterval(16);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spinnerAngle_ = (spinnerAngle_ + 8) % 360;
        update();
    });
}

void CallActionButton::setIconName(const QString &name) {
    iconName_ = name;
    update();
}

void CallActionButton::setLabel(const QString &label) {
    setText(label);
    setAccessibleName(label);
    // A new label can change the width that sizeHint returns, so the layout is asked to query it
    // again.
    updateGeometry();
}

void CallActionButton::setBackgroundColor(const QColor &color) {
    background_ = color;
    update();
}

void CallActionButton::setLoading(bool loading) {
    if (loading_ == loading) {
        return;
    }
    loading_ = loading;
    setCursor(loading ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (loading) {
        spinner_.start();
    } else {
        spinner_.stop();
    }
    update();
}

QSize CallActionButton::sizeHint() const {
    const QFontMetrics metrics(labelFont(this, look_.labelSize));
    // With the default Look the diameter is 2 × 30 + 8 = 68. A label 90 wide makes the width 98;
    // otherwise the width is 68. The height is 68 + 8 plus the font's line height.
    const int diameter = 2 * look_.radius + 8;  // room for the focus ring
    const int width = std::max(diameter, metrics.horizontalAdvance(text()) + 8);
    return QSize(width, diameter + 8 + metrics.height());
}

bool CallActionButton::hitButton(const QPoint &pos) const {
    if (loading_) {
        return false;
    }
    // Only points inside the circle count, not its corners, the label or the focus ring. With
    // radius 30 and width 68, a press at (34, 4) is exactly 30 above the centre (34, 34) and still
    // counts.
    const QPoint centre(width() / 2, 4 + look_.radius);
    const QPoint d = pos - centre;
    return d.x() * d.x() + d.y() * d.y() <= look_.radius * look_.radius;
}

void CallActionButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, 4 + look_.radius);
    QColor fill = background_;
    if (!loading_ && (isDown() || underMouse())) {
        // Very dark fills (lightness below 40) are lightened on hover and press, and all others
        // are darkened; a press changes the fill more than hover does.
        fill = fill.lightness() < 40 ? fill.lighter(isDown() ? 160 : 130) : fill.darker(isDown() ? 125 : 110);
    }
    // A soft shadow of the button's own colour.
    QColor shadow = background_;
    shadow.setAlphaF(0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    // The shadow is offset 3 down and is 1 larger, and it is drawn first, so the fill covers all
    // of it except its lower rim.
    painter.drawEllipse(centre + QPointF(0, 3), look_.radius + 1, look_.radius + 1);
    painter.setBrush(fill);
    painter.drawEllipse(centre, look_.radius, look_.radius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The ring at radius + 3 with a 2-wide pen fits in the 4 pixels above the circle that
        // sizeHint and the centre's offset reserve.
        painter.drawEllipse(centre, look_.radius + 3, look_.radius + 3);
    }
    if (loading_) {
        const qreal r = look_.iconSize / 2.0;
        painter.setPen(QPen(look_.iconColor, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arc angles in sixteenths of a degree. The arc is 270 degrees long, and its
        // start is negated so that it turns clockwise as spinnerAngle_ grows.
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -spinnerAngle_ * 16, 270 * 16);
    } else {
        const qreal s = look_.iconSize;
        MaterialIcons::paint(painter, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), iconName_, look_.iconColor);
    }
    QColor labelColor = look_.labelColor;
    if (!labelColor.isValid()) {
        labelColor = palette().color(QPalette::WindowText);
        labelColor.setAlphaF(0.75);
    }
    painter.setPen(labelColor);
    painter.setFont(labelFont(this, look_.labelSize));
    // Matches sizeHint's layout: with radius 30 the label starts at y = 4 + 60 + 8 = 72.
    const int top = 4 + 2 * look_.radius + 8;
    painter.drawText(QRect(0, top, width(), height() - top), Qt::AlignHCenter | Qt::AlignTop, text());
}

// Enter acts on the focused button, as on a dialog's push buttons (Space already does).
void CallActionButton::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so that modifier is masked out; Enter with any other
    // modifier is left to the base class. An auto-repeated key is accepted but does not click, so
    // holding Enter clicks once.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
