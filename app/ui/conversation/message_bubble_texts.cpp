// The texts a bubble shows beside its message: the time label and who reacted.
#include <QLocale>
#include <QStringList>

#include "localization/localizations.h"
#include "ui/conversation/message_bubble.h"

// Dates compare in local time: a message sent late yesterday in UTC can still count as today here.
QString formatCompactTimestamp(const QDateTime &time, const QDateTime &now) {
    const QDateTime local = time.toLocalTime();
    const QDateTime current = now.toLocalTime();
    const QLocale locale;
    const QString clock = locale.toString(local.time(), QStringLiteral("h:mm AP"));
    const QDate today = current.date();
    if (local.date() == today) {
        return clock;
    }
    if (local.date() == today.addDays(-1)) {
        return QStringLiteral("Yesterday ") + clock;
    }
    // Whole days elapsed, rounded down: a date two or more days back but 6 days 23 hours old still
    // gets its weekday, while 7 full days gets the full date.
    if (local.msecsTo(current) / (24LL * 3600 * 1000) < 7) {
        return locale.toString(local.date(), QStringLiteral("ddd")) + u' ' + clock;
    }
    return locale.toString(local.date(), QStringLiteral("dd/MM/yy")) + u' ' + clock;
}

QString MessageBubblePainter::reactionTooltip(const GetChatMessagesItem &m, const QString &emoji) {
    QStringList names;
    // A reactor with no name, or an empty one, is shown by the localized unknownCaller text.
    for (const MessageReactor &reactor : m->reactionsMap.value(emoji).reactors) {
        const QString name = reactor.name.value_or(QString());
        names << (name.isEmpty() ? tr(QStringLiteral("unknownCaller")) : name);
    }
    return names.join(QStringLiteral(", "));
}
