/*
 * Paints each conversation row of the chat list. The first line shows the avatar, the pin and mute
 * icons, the name and the time; the second shows the status or typing text, the preview and the
 * unread badge. prepared does the costly layout (fitted name, elided formatted preview, badge text
 * and widths) and caches it per conversation id. It reuses a row while its record, width, typing
 * state, client, colours and time label all match, so paint mostly just draws. Avatars, pictures
 * and icons are rendered once per key into a bounded pixmap cache. Fonts are built per base font,
 * and a font change drops every prepared row. Profile pictures load asynchronously and repaint the
 * view when they arrive.
 */
#include "ui/chats/chat_list_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <cmath>

#include "blocs/chat/chat_cubit.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/preview_elision.h"
#include "ui/chats/relative_time.h"
#include "ui/common/covering_picture.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/message_status_icon.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/profile_photo/profile_image_cache.h"

namespace {

// Row padding, the heights of the two text lines, and the pin and mute icon sides. prepared and
// paint both use them, so the widths measured in one match the positions drawn in the other.
constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr qreal kFirstHeight = 20;
constexpr qreal kSecondHeight = 18;
constexpr int kPinSize = 12;
constexpr int kMuteSize = 13;
// Rows kept worked out: a few screens' worth, so scrolling back and forth stays cheap.
constexpr qsizetype kPreparedRowsKept = 256;
// The number of rendered pixmaps held before pixmapSlot drops the whole cache.
constexpr qsizetype kPixmapsKept = 512;
const QColor kGrey(0x9E, 0x9E, 0x9E);

// Scales the colour's existing alpha rather than replacing it: an accent at 50 % times 0.12 ends
// at 6 %.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

QFont pixelFont(const QFont &base, int pixels, int weight, bool italic = false) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// Falls back to 1 when the painter has no device, so pixmaps are then built at logical size.
qreal dprOf(const QPainter *painter) {
    return painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
}

}  // namespace

// The fonts of a row, made once per base font; each is looked up (a font file found
// and opened) only when a row first needs it.
struct ChatListDelegate::Fonts {
    // The two-element fonts are indexed by unread: [0] is the normal weight and [1] the heavier
    // one, so name[1] is 14 px at weight 700.
    explicit Fonts(const QFont &from)
        : base(from),
          name{pixelFont(from, 14, 400), pixelFont(from, 14, 700)},
          time{pixelFont(from, 11, 400), pixelFont(from, 11, 600)},
          preview{pixelFont(from, 12, 400), pixelFont(from, 12, 600)},
          typing(pixelFont(from, 12, 400, true)),
          badge(pixelFont(from, 11, 700)),
          avatar(pixelFont(from, 18, 700)) {}

    // Builds the metrics in their slot on first use and returns the same object afterwards; the
    // reference lives as long as this Fonts.
    static const QFontMetricsF &metrics(std::optional<QFontMetricsF> &slot, const QFont &font) {
        if (!slot) {
            slot.emplace(font);
        }
        return *slot;
    }
    const QFontMetricsF &timeMetrics(bool unread) { return metrics(timeMetrics_[unread], time[unread]); }
    const QFontMetricsF &previewMetrics(bool unread) { return metrics(previewMetrics_[unread], preview[unread]); }
    const QFontMetricsF &typingMetrics() { return metrics(typingMetrics_, typing); }
    const QFontMetricsF &badgeMetrics() { return metrics(badgeMetrics_, badge); }

    QFont base;
    QFont name[2];  // [unread]
    QFont time[2];
    QFont preview[2];
    QFont typing;
    QFont badge;
    QFont avatar;

private:
    std::optional<QFontMetricsF> timeMetrics_[2];
    std::optional<QFontMetricsF> previewMetrics_[2];
    std::optional<QFontMetricsF> typingMetrics_;
    std::optional<QFontMetricsF> badgeMetrics_;
};

// What one version of a conversation shows at one width in one set of colours.
struct ChatListDelegate::PreparedRow {
    // What it was worked out for.
    const void *record = nullptr;
    int width = 0;
    bool typing = false;
    qint64 clientId = 0;
    QRgb textPrimary = 0;
    QRgb textMuted = 0;
    QRgb accent = 0;
    // Part of the key because a relative label can change as time passes while the record stays
    // the same.
    QString timeLabel;

    // What it shows.
    QString initial;
    QString pictureUrl;  // empty: the initial
    qreal timeWidth = 0;
    // The name, fitted to the room left by the pin, the mute icon and the time.
    WholeEmoji::FittedText name;
    QString badgeText;
    qreal badgeWidth = 0;
    std::optional<MessageStatusIcon> status;
    QString typingText;
    std::optional<WholeEmoji::Line> preview;
    qreal previewTop = 0;  // from the second line's centre
};

ChatListDelegate::ChatListDelegate(const ConversationFilterModel *model, QObject *parent)
    : QStyledItemDelegate(parent), model_(model) {}

ChatListDelegate::~ChatListDelegate() = default;

// Every row has the same fixed height, whatever its content; the width follows the view.
QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return {option.rect.width(), rowHeight};
}

// Empty without a last message; a message with media shows its first item's type instead of its
// text.
QString ChatListDelegate::previewText(const GetChatItem &conversation) {
    if (!conversation->lastMessage) {
        return {};
    }
    const GetChatMessagesItem &last = *conversation->lastMessage;
    if (last->media && !last->media->isEmpty()) {
        return last->media->first().type;
    }
    return last->content;
}

// Rebuilds the fonts when the view's base font changes and drops every prepared row, whose widths
// were measured with the old fonts. avatar and paintBadge read fonts_ directly, so this must have
// run before them.
ChatListDelegate::Fonts &ChatListDelegate::fontsFor(const QFont &base) const {
    if (!fonts_ || !(fonts_->base == base)) {
        fonts_ = std::make_unique<Fonts>(base);
        rows_.clear();
    }
    return *fonts_;
}

const ChatListDelegate::PreparedRow &ChatListDelegate::prepared(const GetChatItem &conversation,
                                                                const QStyleOptionViewItem &option, bool typing) const {
    const AppColorsExtension &colours = appColors(qobject_cast<const QWidget *>(option.widget));
    const std::optional<GetChatMessagesItem> &last = conversation->lastMessage;
    // Worked out on every call with the context's current time, so a row is rebuilt as soon as its
    // label changes; it is empty with no last message or no valid time.
    const QString timeLabel =
        last && (*last)->createdAt.isValid() ? RelativeTime::label((*last)->createdAt, context_.now()) : QString();
    // Finds the conversation's slot, adding an empty one if there is none.
    std::shared_ptr<PreparedRow> &slot = rows_[conversation->id];
    // Reused only when everything it was worked out from matches. The record is compared by
    // address, so a different record object means a rebuild even if its contents are equal.
    if (slot && slot->record == conversation.operator->() && slot->width == option.rect.width() &&
        slot->typing == typing && slot->clientId == context_.clientId &&
        slot->textPrimary == colours.textPrimary.rgba() && slot->textMuted == colours.textMuted.rgba() &&
        slot->accent == colours.accent.rgba() && slot->timeLabel == timeLabel) {
        return *slot;
    }
    // Past 256 entries the table is emptied rather than trimmed, and only this conversation's
    // entry is kept. The lookup above may just have added that entry, so the size can reach 257
    // before the clear.
    if (rows_.size() > kPreparedRowsKept) {
        std::shared_ptr<PreparedRow> keep = std::move(slot);
        rows_.clear();
        rows_.insert(conversation->id, std::move(keep));
    }
    // Looked up again because the earlier reference does not survive the clear; the stale row is
    // replaced by a fresh one in either case.
    std::shared_ptr<PreparedRow> &row = rows_[conversation->id];
    row = std::make_shared<PreparedRow>();
    ++rowsPrepared_;
    Fonts &fonts = fontsFor(option.font);
    const bool unread = conversation->unreadCount > 0;
    // The status icon is shown only when the last message carries a sender client id.
    const bool own = last && (*last)->senderClientId.has_value();
    row->record = conversation.operator->();
    row->width = option.rect.width();
    row->typing = typing;
    row->clientId = context_.clientId;
    row->textPrimary = colours.textPrimary.rgba();
    row->textMuted = colours.textMuted.rgba();
    row->accent = colours.accent.rgba();
    row->timeLabel = timeLabel;

    const QString name = ChatCubit::getChatName(conversation);
    row->initial = AvatarInitials::firstLetter(name);
    row->pictureUrl = conversation.profilePictureUrl().value_or(QString());
    // Text starts after the padding, the avatar's diameter and a 12-pixel gap; paint computes the
    // same offset from the row's left edge.
    const qreal left = kPadX + 2 * avatarRadius + 12;
    const qreal right = option.rect.width() - kPadX;

    // First line: pin, name, mute, time.
    qreal lineRight = right;
    if (!timeLabel.isEmpty()) {
        row->timeWidth = fonts.timeMetrics(unread).horizontalAdvance(timeLabel);
        // The time sits at the right with a 4-pixel gap before it, and the name must end before
        // that gap.
        lineRight = right - row->timeWidth - 4;
    }
    const qreal nameLeft = left + (conversation->isPinned ? kPinSize + 3 : 0);
    const qreal muteWidth = conversation->isMuted ? kMuteSize + 3 : 0;
    // Clamped at 0 for very narrow rows. Example: with right at 300 and a time 30 wide, lineRight
    // is 266; a pinned, muted row whose left is 72 gets nameLeft 87 and a name room of 266 − 87 −
    // 16 = 163.
    row->name.fit(name, fonts.name[unread], std::max<qreal>(0, lineRight - nameLeft - muteWidth));

    // Second line: status or typing, preview, unread badge.
    qreal previewRight = right;
    if (unread) {
        const qint64 count = conversation->unreadCount;
        // Counts above 999 are capped: 1500 reads "999+" and 42 reads "42".
        row->badgeText = count > 999 ? QStringLiteral("999+") : QString::number(count);
        // At least 20 wide, so a single digit gets a round badge at the badge's 20-pixel height;
        // longer text adds 12, which is 6 on each side.
        row->badgeWidth = std::max<qreal>(20, fonts.badgeMetrics().horizontalAdvance(row->badgeText) + 12);
        previewRight = right - row->badgeWidth - 6;
    }
    qreal x = left;
    // No status icon while typing, because the typing line takes the preview's place.
    if (own && !typing) {
        row->status.emplace(*last, context_.clientId, true, false);
        x += row->status->size() + 3;
    }
    // The preview's room runs from after the status icon to 6 pixels before the badge, never below
    // 0.
    const qreal previewWidth = std::max<qreal>(0, previewRight - x);
    if (typing) {
        row->typingText =
            fonts.typingMetrics().elidedText(QStringLiteral("Typing\u2026"), Qt::ElideRight, previewWidth);
    } else {
        const QColor previewColour = unread ? colours.textPrimary : colours.textMuted;
        // The preview keeps its markup and is elided to the room before it is laid out, so the cut
        // falls inside the formatted text.
        FormattedText preview = buildFormattedPreview(previewText(conversation), fonts.preview[unread], previewColour);
        PreviewElision::elide(preview, fonts.preview[unread], previewWidth);
        // Each emoji the colour font's one picture of it, over the markup's ranges: laid out
        // as plain text, a keycap or a joined sequence falls apart in two.
        row->preview = WholeEmoji::Line(preview.text, fonts.preview[unread], preview.formats);
        // Offset from the second line's centre up to the text's top, half a line; paint adds the
        // centre and then the ascent to get the baseline.
        row->previewTop = -fonts.previewMetrics(unread).height() / 2;
    }
    return *row;
}

QPixmap &ChatListDelegate::pixmapSlot(const QString &key) const {
    // When the cache is full and the key is new, the whole cache is dropped rather than one entry
    // evicted. A new key yields a null pixmap that the caller renders into.
    if (pixmaps_.size() >= kPixmapsKept && !pixmaps_.contains(key)) {
        pixmaps_.clear();
    }
    return pixmaps_[key];
}

const QPixmap &ChatListDelegate::avatar(const QString &initial, qreal dpr) const {
    const AppColorsExtension &colours = appColors();
    // The initial, both colours and the device pixel ratio make up the key, so a theme or screen
    // change renders a new avatar instead of reusing a stale one.
    const QString key = QStringLiteral("avatar:%1:%2:%3:%4")
                            .arg(initial)
                            .arg(colours.accent.rgba())
                            .arg(colours.onAccent.rgba())
                            .arg(dpr);
    QPixmap &pixmap = pixmapSlot(key);
    if (pixmap.isNull()) {
        const int side = 2 * avatarRadius;
        // Built in physical pixels and tagged with the ratio, so drawing stays in logical units; a
        // 40-pixel side at a ratio of 2 makes an 80 × 80 pixmap.
        pixmap = QPixmap(QSize(side, side) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.accent);
        painter.drawEllipse(QRectF(0, 0, side, side));
        // Reads fonts_, which paint sets through fontsFor before asking for an avatar.
        painter.setFont(fonts_->avatar);
        painter.setPen(colours.onAccent);
        WholeEmoji::FittedText().draw(painter, QRectF(0, 0, side, side), Qt::AlignCenter, initial);
    }
    return pixmap;
}

const QPixmap *ChatListDelegate::pictureAvatar(const QString &url, qreal dpr, const QWidget *view) const {
    // Looks first in the shared cache, then in this delegate's own map of finished or pending
    // loads.
    QPixmap source = ProfileImageCache::instance().cached(url);
    if (source.isNull()) {
        const auto loaded = pictures_.constFind(url);
        if (loaded == pictures_.cend()) {
            // The shared picture cache: one fetch per address, a size cap, 2xx answers only.
            // The row shows its initial until the picture is in, and for good if it fails.
            pictures_.insert(url, QPixmap());
            QPointer<QWidget> repaint(const_cast<QWidget *>(view));
            ProfileImageCache::instance().load(url, const_cast<ChatListDelegate *>(this),
                                               [this, url, repaint](const QPixmap &picture) {
                                                   pictures_.insert(url, picture);
                                                   if (repaint && !picture.isNull()) {
                                                       repaint->update();
                                                   }
                                               });
            return nullptr;
        }
        source = *loaded;
    }
    if (source.isNull()) {
        return nullptr;
    }
    const AppColorsExtension &colours = appColors();
    // The source's cacheKey is part of the key, so a new picture for the same address gets a new
    // rendering instead of the old one.
    const QString key =
        QStringLiteral("picture:%1:%2:%3:%4")
            .arg(url, QString::number(source.cacheKey()), QString::number(colours.accent.rgba()), QString::number(dpr));
    QPixmap &pixmap = pixmapSlot(key);
    if (pixmap.isNull()) {
        const int side = 2 * avatarRadius;
        pixmap = QPixmap(QSize(side, side) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        // The accent fill, drawn under the clip, shows wherever the picture leaves the circle
        // uncovered.
        painter.fillPath(circle, colours.accent);
        painter.setClipPath(circle);
        paintCoveringPicture(painter, QRectF(0, 0, side, side), source, dpr);
    }
    return &pixmap;
}

const QPixmap &ChatListDelegate::icon(const QString &name, int size, bool rotated, const QColor &colour,
                                      qreal dpr) const {
    const QString key =
        QStringLiteral("icon:%1:%2:%3:%4:%5").arg(name).arg(size).arg(rotated).arg(colour.rgba()).arg(dpr);
    QPixmap &pixmap = pixmapSlot(key);
    if (pixmap.isNull()) {
        pixmap = QPixmap(QSize(size, size) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Painting about the centre keeps the 45° turned pin within the same square.
        painter.translate(size / 2.0, size / 2.0);
        if (rotated) {
            painter.rotate(45);
        }
        MaterialIcons::paint(painter, QRectF(-size / 2.0, -size / 2.0, size, size), name, colour);
    }
    return pixmap;
}

void ChatListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // Skips invalid indexes and rows beyond the model's current count.
    if (!index.isValid() || index.row() >= model_->rowCount()) {
        return;
    }
    const GetChatItem &conversation = model_->conversationAt(index.row());
    const AppColorsExtension &colours = appColors(qobject_cast<const QWidget *>(option.widget));
    const bool unread = conversation->unreadCount > 0;
    const bool typing = context_.typing.contains(conversation->id);
    const Fonts &fonts = fontsFor(option.font);
    // fontsFor has already run on the line above, so fonts_ is set for avatar and paintBadge
    // below.
    const PreparedRow &row = prepared(conversation, option, typing);
    const qreal dpr = dprOf(painter);

    // Saved here and restored at the end, which also removes the preview's clip before the next
    // row.
    painter->save();
    const QRectF rect = option.rect;
    // Selection takes precedence over hover; each tints the row lightly with its own colour.
    if (context_.selectedId == conversation->id) {
        painter->fillRect(rect, withAlpha(colours.accent, 0.12));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(rect, withAlpha(colours.textPrimary, 0.04));
    }
    const QPointF avatarAt(rect.left() + kPadX, rect.center().y() - avatarRadius);
    // A picture is used only once it has loaded; until then, and with no address at all, the
    // initial avatar is drawn.
    const QPixmap *picture = row.pictureUrl.isEmpty() ? nullptr : pictureAvatar(row.pictureUrl, dpr, option.widget);
    painter->drawPixmap(avatarAt, picture != nullptr ? *picture : avatar(row.initial, dpr));

    // The same offset as left in prepared, here from the row's own left edge.
    const qreal left = avatarAt.x() + 2 * avatarRadius + 12;
    const qreal right = rect.right() - kPadX;
    const qreal firstTop = rect.top() + kPadY + 2;
    const qreal firstCentre = firstTop + kFirstHeight / 2;

    // First line: pin, name, mute, time.
    if (!row.timeLabel.isEmpty()) {
        painter->setFont(fonts.time[unread]);
        painter->setPen(unread ? colours.accent : colours.textMuted);
        painter->drawText(QRectF(right - row.timeWidth, firstTop, row.timeWidth, kFirstHeight),
                          Qt::AlignRight | Qt::AlignVCenter, row.timeLabel);
    }
    qreal x = left;
    if (conversation->isPinned) {
        painter->drawPixmap(QPointF(x, std::round(firstCentre - kPinSize / 2.0)),
                            icon(QStringLiteral("push_pin"), kPinSize, true, kGrey, dpr));
        x += kPinSize + 3;
    }
    painter->setPen(colours.textPrimary);
    // The rect reaches the right edge, but the text was fitted to the narrower room in prepared,
    // so it stays clear of the mute icon and the time.
    row.name.draw(*painter, QRectF(x, firstTop, std::max<qreal>(0, right - x), kFirstHeight),
                  Qt::AlignLeft | Qt::AlignVCenter);
    x += row.name.width();
    if (conversation->isMuted) {
        // The mute icon follows the fitted name's actual width, not the room it was given.
        painter->drawPixmap(QPointF(std::round(x + 3), std::round(firstCentre - kMuteSize / 2.0)),
                            icon(QStringLiteral("notifications_off"), kMuteSize, false, kGrey, dpr));
    }

    // Second line: status or typing, preview, unread badge.
    const qreal secondTop = firstTop + kFirstHeight + 3;
    const qreal secondCentre = secondTop + kSecondHeight / 2;
    x = left;
    qreal previewRight = right;
    if (unread) {
        // The badge is painted from the right, and the preview stops 6 pixels short of its left
        // edge.
        previewRight = paintBadge(*painter, right, secondCentre, row) - 6;
    }
    if (row.status) {
        const int size = row.status->size();
        painter->drawPixmap(QPointF(x, std::round(secondCentre - size / 2.0)),
                            icon(row.status->iconName(), size, false, row.status->color(), dpr));
        x += size + 3;
    }
    const qreal previewWidth = std::max<qreal>(0, previewRight - x);
    // Clips the preview to its room so that nothing drawn past the elided width reaches the badge;
    // the restore below removes the clip.
    painter->setClipRect(QRectF(x, secondTop, previewWidth, kSecondHeight), Qt::IntersectClip);
    if (typing) {
        painter->setFont(fonts.typing);
        painter->setPen(colours.accent);
        painter->drawText(QRectF(x, secondTop, previewWidth, kSecondHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          row.typingText);
    } else if (row.preview) {
        painter->setPen(unread ? colours.textPrimary : colours.textMuted);
        const qreal top = secondCentre + row.previewTop;
        // Draws on the baseline: the centre plus the stored offset gives the top, and the ascent
        // moves down from there.
        row.preview->draw(*painter, x, top + row.preview->ascent());
    }
    painter->restore();
}

// A 20-tall pill with a radius of 10, centred on the line; it returns its left edge so the caller
// can end the preview before it.
qreal ChatListDelegate::paintBadge(QPainter &painter, qreal right, qreal centreY, const PreparedRow &row) const {
    const AppColorsExtension &colours = appColors();
    const QRectF badge(right - row.badgeWidth, centreY - 10, row.badgeWidth, 20);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.accent);
    painter.drawRoundedRect(badge, 10, 10);
    painter.setFont(fonts_->badge);
    painter.setPen(colours.onAccent);
    painter.drawText(badge, Qt::AlignCenter, row.badgeText);
    return badge.left();
}
