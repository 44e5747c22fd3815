/*
 * Paints a checkable QAbstractButton as a pill-shaped track with a round thumb. Clicks toggle the
 * checked state through the base class, and paintEvent reads that state to place and colour the
 * thumb.
 */
#include "ui/settings/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>

#include "themes/theme_manager.h"

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The widget is fixed to its 52 x 32 size hint, so layouts never stretch the drawing.
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = currentTheme(this);
    const QColor primary = theme.colorScheme.primary;
    QColor track = primary;
    track.setAlphaF(0.5);
    QColor offTrack = appColors(this).textPrimary;
    offTrack.setAlphaF(0.15);
    // The track is inset 2 px at the sides and 4 px at top and bottom, giving 48 x 24. A radius of
    // half its height rounds both ends fully.
    const QRectF box = QRectF(rect()).adjusted(2, 4, -2, -4);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(shape, isChecked() ? track : offTrack);
    if (hasFocus()) {
        painter.setPen(QPen(primary, 1.5));
        painter.drawPath(shape);
    }
    // The thumb is 18 px across with a 3 px inset. With box spanning 2 to 50, it sits at x = 5
    // when off and at 50 - 3 - 18 = 29 when on.
    const qreal d = box.height() - 6;
    const qreal x = isChecked() ? box.right() - 3 - d : box.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? primary : QColor(0xF5, 0xF5, 0xF5));
    painter.drawEllipse(QRectF(x, box.top() + 3, d, d));
}
