/*
 * Lays out and paints chat message bubbles row by row and answers hit tests on them. build
 * measures each part of a message at the widest allowed width to find a natural width, then clamps
 * the bubble width from it. It then lays the content out again and places the preview and reaction
 * pills at that final width. layoutFor caches one Layout per message id, so rowHeight, bubbleRect,
 * paint, hitTest and the code-scroll calls all see the same geometry. setContext and invalidate
 * drop cached layouts when what they depend on changes.
 */
#include "ui/conversation/message_bubble.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "blocs/chat/link_preview.h"
#include "localization/localizations.h"
#include "themes/bubble_colors.h"
#include "themes/material_icons.h"
#include "ui/conversation/attachment_cell.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/message_kind_icon.h"
#include "ui/conversation/message_status_icon.h"
#include "ui/emoji/emoji_font.h"
#include "ui/emoji/whole_emoji.h"
#include "utils/color_utils.h"
#include "utils/text_start.h"

namespace {

// build and paint use the same padding, so content is painted where it was measured.
constexpr int kPadLeft = 12, kPadTop = 8, kPadRight = 12, kPadBottom = 7;
constexpr qreal kContentFont = 16;
constexpr qreal kFooterFont = 12.5;
constexpr qsizetype kQuotedCharacters = 1000;
constexpr int kPillEmoji = 18;  // a reaction's emoji, in pixels

// Takes the colour by value, so the caller's colour is unchanged; a is an opacity from 0 to 1.
QColor alpha(QColor color, qreal a) {
    color.setAlphaF(float(a));
    return color;
}

// Sizes are rounded to whole pixels: the footer's 12.5 becomes 13 through qRound.
QFont pixelFont(qreal size, int weight = QFont::Normal, bool italic = false) {
    QFont font;
    font.setPixelSize(qRound(size));
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// The user name when it is present and non-empty, else the client name, else the fixed word
// "Unknown".
QString senderNameOf(const GetChatMessagesItem &m) {
    if (m->senderUserName && !m->senderUserName->isEmpty()) {
        return *m->senderUserName;
    }
    if (m->senderClientName && !m->senderClientName->isEmpty()) {
        return *m->senderClientName;
    }
    return QStringLiteral("Unknown");
}

// A short text laid out in at most `maxLines` lines, the last elided.
struct ShortText {
    ShortText() = default;
    ShortText(QString shown, QFont shownFont) : text(std::move(shown)), font(std::move(shownFont)) {}

    QString text;
    QFont font;
    QList<WholeEmoji::Line> shownLines;  // each emoji one picture
    qreal lineHeight = 0;

    // Each call clears and rebuilds the lines, so a second call at another width replaces the
    // first. The direction is taken once for the whole text, so every line is drawn the same way.
    // The result is the height, line height times the lines kept.
    qreal layout(qreal width, int maxLines) {
        shownLines.clear();
        lineHeight = QFontMetricsF(font).height();
        const Qt::LayoutDirection direction = WholeEmoji::directionOf(text);
        for (const QString &line : WholeEmoji::wrapped(text, font, width, maxLines)) {
            shownLines.append(WholeEmoji::Line(line, font, {}, direction));
        }
        return lineHeight * shownLines.size();
    }
    // The widest line from the last layout call, so it means nothing before one.
    qreal naturalWidth() const {
        qreal widest = 0;
        for (const WholeEmoji::Line &line : shownLines) {
            widest = std::max(widest, line.width());
        }
        return widest;
    }
    // at is the top-left of the first line. Each line's baseline lies one ascent below its top,
    // and lines are lineHeight apart.
    void paint(QPainter &painter, const QPointF &at, const QColor &color) const {
        painter.setPen(color);
        const qreal ascent = QFontMetricsF(font).ascent();
        for (int i = 0; i < shownLines.size(); ++i) {
            shownLines[i].draw(painter, at.x(), at.y() + ascent + i * lineHeight);
        }
    }
};

// One reaction chip. rect is relative to the bubble's top-left, and mine is set when the current
// client is among the reactors.
struct Pill {
    QRectF rect;
    QString emoji;
    qint64 count = 0;
    bool mine = false;
};

}  // namespace

// Everything paint and hitTest need, built once by build. Its y values and rects are relative to
// the bubble's top-left, except bubble itself.
struct MessageBubblePainter::Layout {
    int rowWidth = 0;
    bool own = false;
    QRect bubble;  // in row coordinates, row origin at 0,0
    // Inside the bubble, relative to its top-left.
    std::optional<ShortText> sender;
    qreal senderY = 0;
    std::optional<ShortText> forwarded;
    qreal forwardedY = 0;
    QRectF quote;
    ShortText quoteSender, quoteText;
    QColor quoteAccent;
    QString quoteIcon;
    std::unique_ptr<FormattedMessageLayout> content;  // text, or the caption of media
    qreal contentY = 0;
    QList<QRectF> attachmentRects;
    std::optional<LinkPreviewData> preview;
    QRectF previewRect;
    ShortText previewTitle, previewDescription;
    qreal footerY = 0;
    QString footerTime;
    bool edited = false;
    QList<Pill> pills;
};

MessageBubblePainter::MessageBubblePainter() = default;
MessageBubblePainter::~MessageBubblePainter() = default;

// The values are compared before the assignment, while the old ones are still there. isDark counts
// because build hands the text colour and the dark flag to the content layout. Values read only in
// paint, such as flashedIds and searchHitId, keep the cached layouts.
void MessageBubblePainter::setContext(BubbleContext context) {
    const bool relayout = context.isGroup != context_.isGroup || context.currentClientId != context_.currentClientId ||
                          context.isDark != context_.isDark;
    context_ = std::move(context);
    if (relayout) {
        invalidateAll();
    }
}

void MessageBubblePainter::invalidateAll() {
    cache_.clear();
}

// Drops one message's layout; the next query for it builds a fresh one.
void MessageBubblePainter::invalidate(const MessageId &id) {
    cache_.remove(id.text());
}

int MessageBubblePainter::cachedLayoutCount() const {
    return int(cache_.size());
}

// A current client id of 0 means none, so then no message counts as own.
bool MessageBubblePainter::isOwn(const GetChatMessagesItem &message) const {
    return context_.currentClientId != 0 && message->senderClientId == context_.currentClientId;
}

// 72% of the row, at most 920 pixels: a 1000-pixel row gives 720, and a 1500-pixel row gives 920
// rather than 1080.
int MessageBubblePainter::maxBubbleWidth(int rowWidth) {
    return std::min(int(0.72 * rowWidth), 920);
}

// Only the first attachment's type decides: a message with an image and then a document gets 424.
int MessageBubblePainter::minBubbleWidth(const GetChatMessagesItem &message) {
    if (!message->media || message->media->isEmpty()) {
        return 100;
    }
    const QString type = message->media->first().type;
    if (type == u"audio" || type == u"document") {
        return 276;
    }
    if (type == u"image" || type == u"video") {
        return 424;
    }
    return 100;
}

// A cached layout is reused only at the same row width and while sharesWith holds between the
// cached message and this one. Otherwise the layout is built again and replaces the entry. The
// shared_ptr keeps a layout alive for a caller even if the cache is cleared meanwhile.
std::shared_ptr<MessageBubblePainter::Layout> MessageBubblePainter::layoutFor(const GetChatMessagesItem &message,
                                                                              int rowWidth) {
    const QString key = message->id.text();
    auto it = cache_.find(key);
    if (it != cache_.end() && it->width == rowWidth && it->message.sharesWith(message)) {
        return it->layout;
    }
    // Past 6000 entries the whole cache is dropped at once, rather than evicting single entries.
    if (cache_.size() > 6000) {
        cache_.clear();  // a long session's worth; rebuilt as rows come into view
    }
    Entry entry{message, rowWidth, build(message, rowWidth)};
    cache_.insert(key, entry);
    return entry.layout;
}

std::shared_ptr<MessageBubblePainter::Layout> MessageBubblePainter::build(const GetChatMessagesItem &m, int rowWidth) {
    auto l = std::make_shared<Layout>();
    l->rowWidth = rowWidth;
    l->own = isOwn(m);
    const int padding = rowPadding(rowWidth);
    // Example: a row of 800 gives maxBubbleWidth 576, also limited to 800 minus both row paddings
    // and never below 60.
    const int maxWidth = std::max(60, std::min(maxBubbleWidth(rowWidth), rowWidth - 2 * padding));
    // The minimum never exceeds the maximum, so std::clamp below gets a valid range even on a
    // narrow row.
    const int minWidth = std::min(minBubbleWidth(m), maxWidth);
    const qreal inner = maxWidth - kPadLeft - kPadRight;
    const QColor text = bubbleColors(context_.isDark).text;
    qreal natural = 0;
    qreal y = kPadTop;

    if (!l->own && context_.isGroup) {
        ShortText sender{senderNameOf(m), pixelFont(14, 700)};
        sender.layout(inner, 1);
        natural = std::max(natural, sender.naturalWidth());
        l->senderY = y;
        y += sender.lineHeight * 1.0 + 4;
        l->sender = sender;
    }
    if (m->isForwarded) {
        QString label = tr(QStringLiteral("forwarded"));
        if (m->forwardedFromName && !m->forwardedFromName->isEmpty()) {
            label += u' ' + tr(QStringLiteral("from")) + u' ' + *m->forwardedFromName;
        }
        ShortText forwarded{label, pixelFont(12, QFont::Normal, true)};
        // 18 pixels are kept for the forward icon painted left of the label (14 wide plus a
        // 4-pixel gap). The label wraps in that much less width, and its natural width adds the 18
        // back.
        forwarded.layout(inner - 18, 1);
        natural = std::max(natural, forwarded.naturalWidth() + 18);
        l->forwardedY = y;
        y += forwarded.lineHeight + 5;
        l->forwarded = forwarded;
    }
    if (m->replyToMessageId) {
        QString who = m->replyToSenderUserName.value_or(QString());
        if (who.isEmpty()) {
            who = m->replyToSenderClientName.value_or(QString());
        }
        if (who.isEmpty()) {
            who = tr(QStringLiteral("unknownCaller"));
        }
        // Two lines show a few hundred characters at most: the rest of a long quote is never read.
        QString quoted = m->replyToMessageContent ? TextStart::of(*m->replyToMessageContent, kQuotedCharacters)
                                                  : tr(QStringLiteral("messageUnavailable"));
        // An empty quoted text shows the media label instead.
        if (quoted.isEmpty()) {
            quoted = tr(QStringLiteral("mediaMessage"));
        }
        l->quoteAccent = ColorUtils::colorFromUsername(who);
        l->quoteIcon = MessageKindIcon::nameFor(m);
        // The quote row holds a 4-pixel accent bar, a 10-pixel gap, a 20-pixel icon and an 8-pixel
        // gap before the text. paint repeats the same 42-pixel offset.
        const qreal textLeft = 4 + 10 + 20 + 8;
        const qreal textWidth = inner - textLeft - 10;
        l->quoteSender = ShortText{who, pixelFont(14, 600)};
        const qreal senderHeight = l->quoteSender.layout(textWidth, 1);
        l->quoteText = ShortText{quoted, pixelFont(14)};
        const qreal quotedHeight = l->quoteText.layout(textWidth, 2);
        // 8 pixels above and below, and at least 20 high so the 20-pixel icon fits beside a
        // shorter text.
        const qreal height = 8 + std::max<qreal>(20, senderHeight + 3 + quotedHeight) + 8;
        const qreal width = textLeft + std::max(l->quoteSender.naturalWidth(), l->quoteText.naturalWidth()) + 10;
        natural = std::max(natural, width);
        // The quote box is as wide as its text needs, not as wide as the bubble.
        l->quote = QRectF(kPadLeft, y, width, height);
        y += height + 8;
    }
    const bool hasMedia = m->media && !m->media->isEmpty();
    if (!hasMedia) {
        l->content = std::make_unique<FormattedMessageLayout>(m->content, text, kContentFont, context_.isDark);
        l->contentY = y;
        y += l->content->layout(inner);
        natural = std::max(natural, l->content->naturalWidth());
        // The link is looked for only in the first shownLength() characters of the content, so a
        // link past that point gives no preview. A null or empty preview from the callback leaves
        // none.
        const std::optional<QString> url =
            FormattedMessageLayout::firstLink(QStringView(m->content).first(l->content->shownLength()));
        if (url && context_.linkPreview) {
            if (const LinkPreviewData *data = context_.linkPreview(m, *url); data && !data->isEmpty()) {
                l->preview = *data;
            }
        }
    } else {
        const AttachmentCell fallback;
        const AttachmentCell &cells = context_.attachments ? *context_.attachments : fallback;
        // Cells are at most 320 wide (or inner if less) but never narrower than the bubble minimum
        // less padding. For an image that gives 424 - 24 = 400, which wins over 320.
        const int cellWidth = int(std::max<qreal>(minWidth - kPadLeft - kPadRight, std::min<qreal>(inner, 320)));
        for (int i = 0; i < m->media->size(); ++i) {
            // 8 pixels between attachments, none before the first.
            if (i > 0) {
                y += 8;
            }
            const QSize size = cells.sizeFor(m->media->at(i), m, i, cellWidth);
            l->attachmentRects.append(QRectF(kPadLeft, y, size.width(), size.height()));
            y += size.height();
            natural = std::max<qreal>(natural, size.width());
        }
        if (m->caption && !m->caption->isEmpty()) {
            y += 8;
            l->content = std::make_unique<FormattedMessageLayout>(*m->caption, text, kContentFont, context_.isDark);
            l->contentY = y;
            y += l->content->layout(inner);
            natural = std::max(natural, l->content->naturalWidth());
        }
    }
    // The footer needs its room too: [edited] time [status].
    const QFontMetricsF footerMetrics(pixelFont(kFooterFont));
    const QString footerTime = formatCompactTimestamp(m->createdAt);
    qreal footerWidth = footerMetrics.horizontalAdvance(footerTime);
    if (m->isEdited) {
        QFont italic = pixelFont(kFooterFont);
        italic.setItalic(true);
        footerWidth += QFontMetricsF(italic).horizontalAdvance(QStringLiteral("edited")) + 5;
    }
    // Own messages also hold the status icon: a 4-pixel gap and 17 pixels for the icon.
    if (l->own) {
        footerWidth += 4 + 17;
    }
    natural = std::max(natural, footerWidth);
    // The bubble's width comes from its content; the preview fits whatever that gives.
    const int bubbleWidth = std::clamp(int(std::ceil(natural)) + kPadLeft + kPadRight, minWidth, maxWidth);
    const qreal contentWidth = bubbleWidth - kPadLeft - kPadRight;
    if (l->content) {
        // The returned height is not added: y keeps the height from the first pass at inner width.
        l->content->layout(contentWidth);  // code blocks stretch to the bubble, no wider
    }
    // The preview is placed after the width is fixed, so its title and description wrap inside the
    // bubble and never widen it.
    if (l->preview) {
        y += 5;
        l->previewTitle = ShortText{l->preview->title, pixelFont(22, 700)};
        l->previewDescription = ShortText{l->preview->description, pixelFont(13)};
        const qreal textWidth = contentWidth - 14 - 10;
        qreal height = 10;
        if (!l->preview->title.isEmpty()) {
            height += l->previewTitle.layout(textWidth, 2) + 4;
        }
        if (!l->preview->description.isEmpty()) {
            height += l->previewDescription.layout(textWidth, 3) + 4;
        }
        // The image is scaled to the text width and capped at 160 pixels high; max(1, ...) avoids
        // dividing by a zero width. Example: a 600x300 image at textWidth 300 gives 150. paint
        // uses the same formula.
        if (!l->preview->image.isNull()) {
            height +=
                std::min<qreal>(160, l->preview->image.height() * textWidth / std::max(1, l->preview->image.width())) +
                4;
        }
        height += 6;
        l->previewRect = QRectF(kPadLeft, y, contentWidth, height);
        y += height + 5;
    }
    y += 4;
    l->footerY = y;
    l->footerTime = footerTime;
    l->edited = m->isEdited;
    y += QFontMetricsF(pixelFont(kFooterFont)).height();
    if (!m->reactionsMap.isEmpty()) {
        y += 5;
        const QFont countFont = pixelFont(13, 700);
        qreal x = kPadLeft;
        // 5 pixels above, an emoji line of 18 * 1.1, 5 pixels below and 2 for the outline: 31.8
        // pixels in all.
        const qreal pillHeight = 5 + 18 * 1.1 + 5 + 2;
        // Pills go left to right, 5 pixels apart, in the map's iteration order. A pill that would
        // pass the content's right edge starts a new row. The first pill of a row stays on that
        // row even when it is wider than the content.
        for (auto it = m->reactionsMap.cbegin(); it != m->reactionsMap.cend(); ++it) {
            Pill pill;
            pill.emoji = it.key();
            pill.count = it->count;
            for (const MessageReactor &reactor : it->reactors) {
                pill.mine =
                    pill.mine || (context_.currentClientId != 0 && reactor.clientId == context_.currentClientId);
            }
            // 10 pixels of padding, the emoji's advance, a 5-pixel gap, the count, 10 pixels of
            // padding and 2 for the outline. paint draws the emoji 11 pixels in.
            const qreal width = 10 + EmojiFont::textAdvance(pill.emoji, kPillEmoji) + 5 +
                                QFontMetricsF(countFont).horizontalAdvance(QString::number(pill.count)) + 10 + 2;
            if (x > kPadLeft && x + width > kPadLeft + contentWidth) {
                x = kPadLeft;
                y += pillHeight + 5;
            }
            pill.rect = QRectF(x, y, width, pillHeight);
            x += width + 5;
            l->pills.append(pill);
        }
        y += pillHeight;
    }
    y += kPadBottom;
    // Own bubbles sit against the right padding, others against the left.
    const int x = l->own ? rowWidth - padding - bubbleWidth : padding;
    l->bubble = QRect(x, 2, bubbleWidth, int(std::ceil(y)));
    return l;
}

// The bubble starts 2 pixels below the row's top, so adding 4 leaves 2 pixels below it as well.
int MessageBubblePainter::rowHeight(const GetChatMessagesItem &message, int rowWidth) {
    return layoutFor(message, rowWidth)->bubble.height() + 4;
}

QRect MessageBubblePainter::bubbleRect(const GetChatMessagesItem &message, const QRect &row) {
    return layoutFor(message, row.width())->bubble.translated(row.topLeft());
}

// Geometry comes from the cached layout. Only colours and passing state are read here: flashed
// ids, the search hit and the pointed pill. The painter's state is saved first and restored at the
// end.
void MessageBubblePainter::paint(QPainter &painter, const GetChatMessagesItem &m, const QRect &row) {
    const std::shared_ptr<Layout> l = layoutFor(m, row.width());
    const bool dark = context_.isDark;
    const BubbleColors &colours = bubbleColors(dark);
    const QColor text = colours.text;
    const QColor secondaryText = alpha(text, 0.58);
    QColor body = l->own ? colours.ownFill : colours.otherFill;
    const bool flashed = context_.flashedIds.contains(m->id.text());
    const bool searchHit = context_.searchHitId && m->id == *context_.searchHitId;
    // A search hit replaces the fill. Both a flash and a search hit draw a 2-pixel outline, in the
    // flash colour when both apply.
    if (searchHit) {
        body = alpha(context_.tertiaryContainer, 0.75);
    }
    const QRectF bubble = l->bubble.translated(row.topLeft());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // The tail, at the top of the sharp corner's side.
    QPainterPath tail;
    // The tail is drawn before the body with the same brush, so the body covers the seam where
    // they meet.
    if (l->own) {
        const qreal x = bubble.right() - 4;
        tail.moveTo(x, bubble.top());
        tail.lineTo(x + 11, bubble.top());
        tail.quadTo(x + 6, bubble.top() + 4, x + 2, bubble.top() + 14);
        tail.closeSubpath();
    } else {
        const qreal x = bubble.left() + 4;
        tail.moveTo(x, bubble.top());
        tail.lineTo(x - 11, bubble.top());
        tail.quadTo(x - 6, bubble.top() + 4, x - 2, bubble.top() + 14);
        tail.closeSubpath();
    }
    // Corner radii 10, the tail side's top corner 2.
    const auto rounded = [&](const QRectF &r) {
        QPainterPath path;
        // The corner on the tail's side (top right for own bubbles) is nearly square, so the tail
        // meets it flush.
        const qreal tl = l->own ? 10 : 2, tr = l->own ? 2 : 10, br = 10, bl = 10;
        path.moveTo(r.left() + tl, r.top());
        path.lineTo(r.right() - tr, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
        path.lineTo(r.right(), r.bottom() - br);
        path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
        path.lineTo(r.left() + bl, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
        path.lineTo(r.left(), r.top() + tl);
        path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
        return path;
    };
    const QPainterPath shape = rounded(bubble);
    painter.setPen(Qt::NoPen);
    // The shadow is the same shape moved 1 pixel down, in translucent black.
    painter.setBrush(alpha(Qt::black, dark ? 0.10 : 0.06));
    painter.drawPath(shape.translated(0, 1));
    painter.setBrush(body);
    painter.drawPath(tail);
    painter.drawPath(shape);
    if (flashed || searchHit) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(flashed ? context_.secondary : context_.tertiary, 2));
        painter.drawPath(rounded(bubble.adjusted(1, 1, -1, -1)));
    }

    const QPointF origin = bubble.topLeft();
    const qreal inner = bubble.width() - kPadLeft - kPadRight;
    if (l->sender) {
        l->sender->paint(painter, origin + QPointF(kPadLeft, l->senderY),
                         ColorUtils::colorFromUsername(l->sender->text));
    }
    if (l->forwarded) {
        MaterialIcons::paint(painter, QRectF(origin + QPointF(kPadLeft, l->forwardedY), QSizeF(14, 14)),
                             QStringLiteral("forward"), secondaryText);
        l->forwarded->paint(painter, origin + QPointF(kPadLeft + 18, l->forwardedY), secondaryText);
    }
    if (!l->quote.isNull()) {
        const QRectF box = l->quote.translated(origin);
        // The accent bar is clipped to the rounded box, so its left corners follow the box's
        // rounding.
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? alpha(Qt::white, 0.08) : alpha(Qt::black, 0.04));
        painter.drawPath(clip);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(QRectF(box.left(), box.top(), 4, box.height()), l->quoteAccent);
        painter.restore();
        MaterialIcons::paint(painter, QRectF(box.left() + 14, box.top() + (box.height() - 20) / 2, 20, 20),
                             l->quoteIcon, l->quoteAccent);
        // The same offset as build's textLeft, so the text lands where it was measured.
        const QPointF at(box.left() + 4 + 10 + 20 + 8, box.top() + 8);
        l->quoteSender.paint(painter, at, l->quoteAccent);
        l->quoteText.paint(painter, at + QPointF(0, l->quoteSender.lineHeight + 3), text);
    }
    if (!l->attachmentRects.isEmpty()) {
        const AttachmentCell fallback;
        const AttachmentCell &cells = context_.attachments ? *context_.attachments : fallback;
        // Rect i belongs to media item i, since build added one rect per item in the same order.
        for (int i = 0; i < l->attachmentRects.size(); ++i) {
            cells.paint(painter, l->attachmentRects[i].translated(origin).toRect(), m->media->at(i), m, i, l->own,
                        text);
        }
    }
    if (l->content) {
        l->content->paint(painter, origin + QPointF(kPadLeft, l->contentY));
    }
    if (l->preview) {
        // The card's inner width equals build's textWidth, so the heights here match those build
        // added. The image keeps its aspect ratio and may be narrower than the card.
        const QRectF card = l->previewRect.translated(origin);
        QPainterPath clip;
        clip.addRoundedRect(card, 6, 6);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(card, dark ? alpha(Qt::white, 0.05) : alpha(Qt::black, 0.03));
        painter.fillRect(QRectF(card.left(), card.top(), 5, card.height()), context_.divider);
        qreal y = card.top() + 10;
        const qreal x = card.left() + 14;
        const qreal width = card.width() - 14 - 10;
        if (!l->preview->title.isEmpty()) {
            l->previewTitle.paint(painter, QPointF(x, y), text);
            y += l->previewTitle.lineHeight * l->previewTitle.shownLines.size() + 4;
        }
        if (!l->preview->description.isEmpty()) {
            l->previewDescription.paint(painter, QPointF(x, y), alpha(text, 0.8));
            y += l->previewDescription.lineHeight * l->previewDescription.shownLines.size() + 4;
        }
        if (!l->preview->image.isNull()) {
            const QImage &image = l->preview->image;
            const qreal height = std::min<qreal>(160, image.height() * width / std::max(1, image.width()));
            const qreal imageWidth = image.width() * height / std::max(1, image.height());
            painter.drawImage(QRectF(x, y, imageWidth, height), image);
        }
        painter.restore();
    }

    // Footer, right-aligned: [edited] time [status].
    const QFont footerFont = pixelFont(kFooterFont);
    const QFontMetricsF footerMetrics(footerFont);
    // The footer is drawn from right to left: the status icon, then the time, then "edited" 5
    // pixels to the left of the time.
    qreal right = bubble.right() - kPadRight;
    const qreal baseline = origin.y() + l->footerY + footerMetrics.ascent();
    if (l->own) {
        const MessageStatusIcon status(m, context_.currentClientId, false, true);
        const qreal size = status.size();
        status.paint(painter,
                     QRectF(right - size, origin.y() + l->footerY + (footerMetrics.height() - size) / 2, size, size));
        right -= size + 4;
    }
    painter.setFont(footerFont);
    painter.setPen(secondaryText);
    const qreal timeWidth = footerMetrics.horizontalAdvance(l->footerTime);
    painter.drawText(QPointF(right - timeWidth, baseline), l->footerTime);
    right -= timeWidth;
    if (l->edited) {
        QFont italic = footerFont;
        italic.setItalic(true);
        painter.setFont(italic);
        const QString edited = QStringLiteral("edited");
        const qreal editedWidth = QFontMetricsF(italic).horizontalAdvance(edited);
        painter.drawText(QPointF(right - 5 - editedWidth, baseline), edited);
    }

    for (const Pill &pill : l->pills) {
        const QRectF rect = pill.rect.translated(origin);
        painter.save();
        // The pill under the pointer is scaled about its centre: to 106%, or 92% while pressed.
        if (pointedPill_ && pointedPill_->emoji == pill.emoji && pointedPill_->messageId == m->id.text()) {
            const qreal scale = pointedPill_->pressed ? 0.92 : 1.06;
            painter.translate(rect.center());
            painter.scale(scale, scale);
            painter.translate(-rect.center());
        }
        painter.setPen(QPen(pill.mine ? alpha(context_.primary, 0.85) : alpha(context_.outlineVariant, 0.4), 1));
        painter.setBrush(pill.mine ? alpha(context_.primary, 0.22) : alpha(context_.surfaceContainerHighest, 0.95));
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The colour font's one picture of the emoji: drawn as text, a keycap or a joined
        // sequence would fall apart in two.
        const qreal emojiWidth = EmojiFont::textAdvance(pill.emoji, kPillEmoji);
        const QPixmap picture =
            EmojiFont::textPicture(pill.emoji, kPillEmoji, painter.device()->devicePixelRatioF(), painter.device());
        // Without a picture, the pill shows only its count.
        if (!picture.isNull()) {
            const qreal pictureHeight = picture.height() / picture.devicePixelRatio();
            painter.drawPixmap(QPointF(rect.left() + 11, rect.top() + (rect.height() - pictureHeight) / 2), picture);
        }
        painter.setFont(pixelFont(13, pill.mine ? 700 : 600));
        painter.setPen(pill.mine ? context_.primary : alpha(context_.onSurface, 0.85));
        painter.drawText(QRectF(rect.left() + 11 + emojiWidth + 5, rect.top(), rect.width(), rect.height()),
                         Qt::AlignVCenter, QString::number(pill.count));
        painter.restore();
    }
    Q_UNUSED(inner);
    painter.restore();
}

// Points are made relative to the bubble's top-left, the frame of the Layout's rects. Pills are
// checked first, then the quote, attachments, show-more, content links and the preview; the first
// hit wins. Any other point inside the bubble is a plain bubble hit, and a point outside gives a
// default BubbleHit.
BubbleHit MessageBubblePainter::hitTest(const GetChatMessagesItem &m, const QRect &row, const QPoint &point) {
    const std::shared_ptr<Layout> l = layoutFor(m, row.width());
    const QRectF bubble = l->bubble.translated(row.topLeft());
    if (!bubble.contains(point)) {
        return {};
    }
    const QPointF local = QPointF(point) - bubble.topLeft();
    for (const Pill &pill : l->pills) {
        if (pill.rect.contains(local)) {
            return {BubbleHit::Kind::reaction, pill.emoji};
        }
    }
    if (!l->quote.isNull() && l->quote.contains(local)) {
        return {BubbleHit::Kind::quote, {}};
    }
    for (int i = 0; i < l->attachmentRects.size(); ++i) {
        if (l->attachmentRects[i].contains(local)) {
            // The rect is returned in the coordinates of point, with the bubble's offset added
            // back.
            return {BubbleHit::Kind::attachment, {}, i, l->attachmentRects[i].translated(bubble.topLeft()).toRect()};
        }
    }
    if (l->content) {
        // Content points are made relative to the content's own top-left by subtracting the left
        // padding and contentY.
        if (l->content->showMoreAt(local - QPointF(kPadLeft, l->contentY))) {
            return {BubbleHit::Kind::showMore, {}};
        }
        if (const std::optional<QString> link = l->content->linkAt(local - QPointF(kPadLeft, l->contentY))) {
            return {BubbleHit::Kind::link, *link};
        }
    }
    if (l->preview && l->previewRect.contains(local)) {
        return {BubbleHit::Kind::link, l->preview->url};
    }
    return {BubbleHit::Kind::bubble, {}};
}

namespace {

// The content's code block under a point of a row, with the content it belongs to.
std::optional<int> codeBlockUnder(FormattedMessageLayout *content, const QRectF &bubble, qreal contentY,
                                  const QPoint &point, qreal padLeft) {
    // A point outside the bubble, or a message without content, gives none, so the content is
    // asked only about its own points.
    if (content == nullptr || !bubble.contains(point)) {
        return std::nullopt;
    }
    return content->codeBlockAt(QPointF(point) - bubble.topLeft() - QPointF(padLeft, contentY));
}

}  // namespace

// True only over a code block whose codeScrollRange is positive.
bool MessageBubblePainter::isOverScrollableCode(const GetChatMessagesItem &m, const QRect &row, const QPoint &point) {
    const std::shared_ptr<Layout> l = layoutFor(m, row.width());
    const std::optional<int> block =
        codeBlockUnder(l->content.get(), l->bubble.translated(row.topLeft()), l->contentY, point, kPadLeft);
    return block && l->content->codeScrollRange(*block) > 0;
}

// Scrolls the block under the point by dx and returns scrollCode's result, or false where there is
// no block. Whatever scrollCode changes belongs to the cached layout, so it lasts only until that
// layout is built again.
bool MessageBubblePainter::scrollCodeAt(const GetChatMessagesItem &m, const QRect &row, const QPoint &point, qreal dx) {
    const std::shared_ptr<Layout> l = layoutFor(m, row.width());
    const std::optional<int> block =
        codeBlockUnder(l->content.get(), l->bubble.translated(row.topLeft()), l->contentY, point, kPadLeft);
    return block && l->content->scrollCode(*block, dx);
}
