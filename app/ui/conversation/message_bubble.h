#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "models/chat/get_chat_messages_item.h"

class AttachmentCell;
class QPainter;
struct LinkPreviewData;

// The time label of a message: "h:mm a" today, "Yesterday h:mm a", the weekday within
// a week, else "dd/MM/yy h:mm a". Local time.
QString formatCompactTimestamp(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());

// What a bubble depends on besides its message.
struct BubbleContext {
    bool isDark = false;
    bool isGroup = false;
    qint64 currentClientId = 0;  // 0 when nobody is signed in
    QSet<QString> flashedIds;    // ids (text form) flashed after a jump
    std::optional<qint64> searchHitId;
    QColor primary, secondary, tertiary, tertiaryContainer, surfaceContainerHighest, onSurface, outlineVariant;
    QColor divider;
    // The link preview of a message, when one has been fetched; asks for one otherwise.
    std::function<const LinkPreviewData *(const GetChatMessagesItem &, const QString &url)> linkPreview;
    const AttachmentCell *attachments = nullptr;
};

// What a click on a bubble hit.
struct BubbleHit {
    enum class Kind { none, bubble, link, reaction, quote, attachment, showMore };
    Kind kind = Kind::none;
    QString value;  // the link, the reaction's emoji
    int attachmentIndex = -1;
    QRect attachmentRect = {};  // the attachment's cell, in the coordinates of the point tested
};

// Lays out and paints message rows: alignment by sender, width limits from the list's
// own width, sender name, forwarded label, reply quote, formatted content or
// attachments, link preview, footer with the edited mark, time and delivery status,
// reaction pills, and the flash and search-hit borders. Layouts are cached per message
// and width; a changed message (another record) is laid out again.
class MessageBubblePainter {
public:
    MessageBubblePainter();
    ~MessageBubblePainter();

    void setContext(BubbleContext context);
    const BubbleContext &context() const { return context_; }
    // Forgets every cached layout (theme, group or width rules changed).
    void invalidateAll();
    // Forgets the layouts of one message id (its preview arrived).
    void invalidate(const MessageId &id);

    bool isOwn(const GetChatMessagesItem &message) const;
    int rowHeight(const GetChatMessagesItem &message, int rowWidth);
    // The bubble's rectangle inside a row.
    QRect bubbleRect(const GetChatMessagesItem &message, const QRect &row);
    void paint(QPainter &painter, const GetChatMessagesItem &message, const QRect &row);
    BubbleHit hitTest(const GetChatMessagesItem &message, const QRect &row, const QPoint &point);
    // Whether a code block whose lines are wider than it lies under `point`.
    bool isOverScrollableCode(const GetChatMessagesItem &message, const QRect &row, const QPoint &point);
    // Scrolls the code block under `point` sideways by `dx`; false when nothing moved.
    bool scrollCodeAt(const GetChatMessagesItem &message, const QRect &row, const QPoint &point, qreal dx);

    // The reaction pill under the pointer grows a little, and shrinks while pressed.
    struct PointedPill {
        QString messageId;  // text form
        QString emoji;
        bool pressed = false;
        bool operator==(const PointedPill &) const = default;
    };
    void setPointedPill(std::optional<PointedPill> pill) { pointedPill_ = std::move(pill); }
    const std::optional<PointedPill> &pointedPill() const { return pointedPill_; }
    // Who reacted with `emoji`: their names joined with ", " (a nameless one as the
    // text of "unknownCaller").
    static QString reactionTooltip(const GetChatMessagesItem &message, const QString &emoji);

    static int rowPadding(int rowWidth) { return rowWidth < 760 ? 14 : 22; }
    static int maxBubbleWidth(int rowWidth);
    static int minBubbleWidth(const GetChatMessagesItem &message);

    int cachedLayoutCount() const;

private:
    struct Layout;
    std::shared_ptr<Layout> layoutFor(const GetChatMessagesItem &message, int rowWidth);
    std::shared_ptr<Layout> build(const GetChatMessagesItem &message, int rowWidth);

    BubbleContext context_;
    std::optional<PointedPill> pointedPill_;
    struct Entry {
        GetChatMessagesItem message;
        int width = 0;
        std::shared_ptr<Layout> layout;
    };
    QHash<QString, Entry> cache_;  // by message id (text form)
};
