/*
 * Paints a round avatar: either the loaded picture clipped to a circle, or letters on a filled
 * circle, optionally over a soft drop shadow. setLetters and setShadow store their values and
 * repaint. setPictureUrl hands the address to the CachedPicture member, and paintEvent uses its
 * pixmap whenever that pixmap is not null. A mouse release inside the widget emits clicked.
 */
#include "ui/message_details/circle_avatar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/common/covering_picture.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/profile_photo/profile_image_cache.h"

CircleAvatar::CircleAvatar(int diameter, QWidget *parent) : QWidget(parent), diameter_(diameter) {
    // The widget is always exactly one diameter square; the circle is then inset within it.
    setFixedSize(diameter, diameter);
}

void CircleAvatar::setLetters(const QString &letters, const QColor &fill, const QColor &text, int pixelSize,
                              int weight) {
    letters_ = letters;
    fill_ = fill;
    text_ = text;
    pixelSize_ = pixelSize;
    weight_ = weight;
    update();
}

void CircleAvatar::setPictureUrl(const QString &url) {
    // http(s) only, no credentials, a size cap, each address fetched once for every avatar
    // showing it. A picture that fails leaves the letters.
    picture_.setUrl(this, url);
}

void CircleAvatar::mouseReleaseEvent(QMouseEvent *event) {
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

void CircleAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // With a shadow the inset is 6% of the diameter: for 176 that is 10.56 on each side, 6.3 at
    // the top and 14.8 at the bottom, leaving room below for the shadow. Without one it is half a
    // pixel.
    const qreal inset = shadow_.isValid() ? diameter_ * 0.06 : 0.5;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset * 0.6, -inset, -inset * 1.4);
    if (shadow_.isValid()) {
        // Four rings, the largest first, each at a quarter of the shadow's alpha and shifted 2
        // pixels down. Where they overlap they add up, so the shadow is darkest near the circle
        // and fades outwards.
        for (int i = 4; i >= 1; --i) {
            QColor ring = shadow_;
            ring.setAlphaF(shadow_.alphaF() / 4.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ring);
            painter.drawEllipse(circle.translated(0, 2).adjusted(-i, -i, i, i));
        }
    }
    QPainterPath shape;
    shape.addEllipse(circle);
    // A loaded picture replaces the fill and letters completely; clipping to the ellipse makes the
    // covering picture round.
    if (!picture_.isNull()) {
        painter.setClipPath(shape);
        paintCoveringPicture(painter, circle, picture_.pixmap(), devicePixelRatioF());
        return;
    }
    painter.fillPath(shape, fill_);
    QFont font = this->font();
    font.setPixelSize(pixelSize_);
    font.setWeight(QFont::Weight(weight_));
    painter.setFont(font);
    painter.setPen(text_);
    // Initials may be an emoji: drawn as one picture.
    WholeEmoji::FittedText().draw(painter, circle, Qt::AlignCenter, letters_);
}
