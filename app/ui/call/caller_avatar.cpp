#include "ui/call/caller_avatar.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "themes/avatar_palette.h"
#include "themes/material_icons.h"

namespace {
constexpr QColor kRingColor(74, 190, 110);
}

CallerAvatar::CallerAvatar(const QString &name, int radius, bool pulsing, QWidget *parent)
    : QWidget(parent), name_(name), radius_(radius), pulsing_(pulsing) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (pulsing_) {
        pulse_.setStartValue(0.0);
        pulse_.setEndValue(1.0);
        pulse_.setDuration(1600);
        pulse_.setLoopCount(-1);
        connect(&pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        pulse_.start();
    }
}

void CallerAvatar::setName(const QString &name) {
    name_ = name;
    update();
}

QString CallerAvatar::initialsOf(const QString &name) {
    QString initials;
    for (const QString &word : name.simplified().split(u' ', Qt::SkipEmptyParts)) {
        const auto letter = std::find_if(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (letter != word.end()) {
            initials += letter->toUpper();
        }
        if (initials.size() == 2) {
            break;
        }
    }
    return initials;
}

QSize CallerAvatar::sizeHint() const {
    // The rings grow to 1.4 times the avatar's diameter plus a little.
    const int side = pulsing_ ? radius_ * 152 / 56 : 2 * radius_;
    return QSize(side, side);
}

void CallerAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    if (pulsing_) {
        const qreal value = pulse_.currentValue().toReal();
        for (const qreal phase : {0.0, 0.5}) {
            const qreal t = std::fmod(value + phase, 1.0);
            QColor ring = kRingColor;
            ring.setAlphaF(0.35 * std::clamp(1.0 - t, 0.0, 1.0));
            painter.setBrush(ring);
            const qreal r = radius_ * (0.85 + 0.55 * t);
            painter.drawEllipse(centre, r, r);
        }
    }
    const QString shown = name_.trimmed();
    painter.setBrush(AvatarPalette::solidFill(shown));
    painter.drawEllipse(centre, radius_, radius_);
    const QString initials = initialsOf(shown);
    const QRectF circle(centre.x() - radius_, centre.y() - radius_, 2 * radius_, 2 * radius_);
    if (initials.isEmpty()) {
        const qreal s = radius_;
        MaterialIcons::paint(painter, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), QStringLiteral("person"),
                             Qt::white);
        return;
    }
    QFont font = this->font();
    font.setPixelSize(std::max(10, radius_ * 3 / 4));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, initials);
}
