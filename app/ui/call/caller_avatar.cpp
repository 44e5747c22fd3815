/*
 * Paints the caller's round avatar. When a picture is loaded, it is clipped to a circle; otherwise
 * the avatar is a person icon on a colour chosen from the name, with optional pulsing rings behind
 * either. setConversation connects the chat cubit's changes to a RepaintScheduler, which later
 * calls refreshPicture. refreshPicture looks the address up through pictureUrlFor and asks the
 * profile image cache to load it. A loaded picture is used only if its address is still the wanted
 * one.
 */
#include "ui/call/caller_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "blocs/chat/chat_cubit.h"
#include "localization/localizations.h"
#include "themes/avatar_palette.h"
#include "themes/material_icons.h"
#include "ui/common/covering_picture.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/profile_photo/profile_image_cache.h"

namespace {
constexpr QColor kRingColor(74, 190, 110);
}

CallerAvatar::CallerAvatar(const QString &name, int radius, bool pulsing, QWidget *parent)
    : QWidget(parent),
      name_(name),
      radius_(radius),
      pulsing_(pulsing),
      repaint_(new RepaintScheduler(this, [this] { refreshPicture(); })) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events pass through to the widgets beneath the avatar.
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

void CallerAvatar::setConversation(ChatCubit *chat, const std::optional<QString> &conversationId) {
    if (chat != chat_) {
        // The old connection is dropped first, so only the current chat can trigger a lookup.
        disconnect(chatChanges_);
        chat_ = chat;
        if (chat != nullptr) {
            // A burst of chat states looks the picture up once, on the next turn.
            chatChanges_ = connect(chat, &CubitBase::stateChanged, repaint_, &RepaintScheduler::markDirty);
        }
    }
    conversationId_ = conversationId;
    // Looks up at once, so a new chat or id doesn't wait for the next chat change.
    refreshPicture();
}

std::optional<QString> CallerAvatar::pictureUrlFor(const ChatState &state,
                                                   const std::optional<QString> &conversationId) {
    bool numeric = false;
    // An absent or non-integer id never matches a conversation: "42" looks up 42, while "abc"
    // returns nullopt.
    const qint64 id = conversationId ? conversationId->toLongLong(&numeric) : 0;
    if (!numeric) {
        return std::nullopt;
    }
    const GetChatItem *conversation = state.conversations.find(id);
    if (conversation == nullptr) {
        return std::nullopt;
    }
    std::optional<QString> url = conversation->profilePictureUrl();
    if (!url || url->isEmpty()) {
        return std::nullopt;
    }
    return url;
}

void CallerAvatar::refreshPicture() {
    const std::optional<QString> url = chat_ ? pictureUrlFor(chat_->state(), conversationId_) : std::nullopt;
    // An unchanged address, including staying at none, keeps the current picture and starts no new
    // load.
    if (url == pictureUrl_) {
        return;
    }
    pictureUrl_ = url;
    // The old picture is dropped at once, so the icon shows instead of the previous conversation's
    // picture until the new one arrives.
    picture_ = QPixmap();
    update();
    if (!url) {
        return;
    }
    // A picture that cannot be fetched leaves the icon.
    ProfileImageCache::instance().load(*url, this, [this, wanted = *url](const QPixmap &picture) {
        // A result for an address that has since changed is ignored.
        if (pictureUrl_ == wanted) {
            picture_ = picture;
            update();
        }
    });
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
            // The two rings are half a cycle apart. Each grows from 0.85 to 1.4 times the radius
            // while its alpha falls from 0.35 to 0.
            const qreal t = std::fmod(value + phase, 1.0);
            QColor ring = kRingColor;
            ring.setAlphaF(0.35 * std::clamp(1.0 - t, 0.0, 1.0));
            painter.setBrush(ring);
            const qreal r = radius_ * (0.85 + 0.55 * t);
            painter.drawEllipse(centre, r, r);
        }
    }
    const QRectF circle(centre.x() - radius_, centre.y() - radius_, 2 * radius_, 2 * radius_);
    if (!picture_.isNull()) {
        QPainterPath round;
        round.addEllipse(circle);
        // The clip stays for the rest of the paint, and nothing more is drawn after the picture.
        painter.setClipPath(round);
        paintCoveringPicture(painter, circle, picture_, devicePixelRatioF());
        return;
    }
    const QString shown = name_.trimmed().isEmpty() ? t(this, QStringLiteral("caller")) : name_.trimmed();
    painter.setBrush(AvatarPalette::solidFill(shown));
    painter.drawEllipse(centre, radius_, radius_);
    const qreal s = radius_;
    // The icon's side equals the radius, half the circle's diameter, centred in it.
    MaterialIcons::paint(painter, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), QStringLiteral("person"),
                         Qt::white);
}
