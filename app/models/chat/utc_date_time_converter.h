#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The shared date converter of the chat, call-status and client records. Instants are
// kept in UTC; turning them into local wall-clock time is the display's job.
namespace UtcDateTimeConverter {

// Parses ISO-8601 ("T" or a blank between date and time; a text without a zone
// designator is local time, "Z" or an offset names its zone) and returns the instant
// in UTC. Nothing when the text is not a date.
std::optional<QDateTime> tryFromJson(const QString &text);
// As tryFromJson; a text that is not a date throws ChatRecordError.
QDateTime fromJson(const QString &text);
// The instant in UTC as ISO-8601 with milliseconds and a trailing "Z".
QString toJson(const QDateTime &date);

// A date's own ISO-8601 text: UTC with "Z", an offset with the offset, local time bare.
QString toIsoText(const QDateTime &date);
// ISO-8601 without shifting: the zone the text names, local time when it names none.
std::optional<QDateTime> parsePlainIso(const QString &text);

}  // namespace UtcDateTimeConverter
