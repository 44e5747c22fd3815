/*
 * Draws a check box in the current theme's colours and makes its whole row clickable. Size hints
 * give a 24 by 24 square area plus the text and its gap, with 2 pixels of margin on each side.
 * paintEvent reads the theme on every paint and draws, in order, the hover halo, the box (filled
 * with a tick, or outlined), the text and the focus ring.
 */
#include "ui/common/app_check_box.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "themes/app_colors.h"
#include "themes/app_theme.h"
#include "themes/theme_manager.h"

AppCheckBox::AppCheckBox(QWidget *parent) : QCheckBox(parent) {
    // Without hover events, underMouse() in paintEvent would not repaint the halo as the pointer
    // enters and leaves.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QSize AppCheckBox::sizeHint() const {
    const QFontMetrics metrics(font());
    // The gap counts only when there is text: an empty label gives a width of 24 + 0 + 4 = 28.
    const int textWidth = text().isEmpty() ? 0 : kGap + metrics.horizontalAdvance(text());
    return {kArea + textWidth + 4, std::max(kArea, metrics.height()) + 4};
}

QSize AppCheckBox::minimumSizeHint() const {
    return sizeHint();
}

bool AppCheckBox::hitButton(const QPoint &pos) const {
    return rect().contains(pos);  // the whole row toggles, text included
}

void AppCheckBox::paintEvent(QPaintEvent *) {
    const AppTheme &theme = currentTheme(this);
    const QColor accent = theme.colorScheme.primary;
    const QColor ink = theme.colorScheme.onSurface;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The area sits 2 pixels in from the left and is centred vertically, with the 18 pixel box
    // centred in it: at a height of 28 the area's top is 2 and the box's corner is at (5, 5).
    const QRectF area(2, (height() - kArea) / 2.0, kArea, kArea);
    const QRectF box = QRectF(0, 0, kBox, kBox).translated(area.center() - QPointF(kBox / 2.0, kBox / 2.0));
    if (underMouse() && isEnabled()) {
        QColor halo = accent;
        halo.setAlphaF(0.12F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawRoundedRect(area, 6, 6);
    }
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? accent : theme.appColors().textMuted);
        painter.drawRoundedRect(box, 4, 4);
        QPainterPath tick;
        // The tick's points are fractions of the box's side, so it scales with kBox.
        tick.moveTo(box.left() + kBox * 0.22, box.top() + kBox * 0.52);
        tick.lineTo(box.left() + kBox * 0.42, box.top() + kBox * 0.72);
        tick.lineTo(box.left() + kBox * 0.78, box.top() + kBox * 0.30);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(theme.appColors().textMuted, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 pixel pen straddles its path, so the rectangle is inset by 1 to keep the stroke
        // inside the box.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }

    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? theme.bodyTextColor : theme.appColors().textMuted);
        painter.setFont(font());
        // The text starts 8 pixels after the area and keeps the rest of the width, for example at
        // 2 + 24 + 8 = 34.
        const QRectF textBox(area.right() + kGap, 0, width() - area.right() - kGap, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
    if (hasFocus()) {
        painter.setPen(QPen(ink, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}
