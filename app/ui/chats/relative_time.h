#pragma once

#include <QDateTime>
#include <QString>

// "a moment ago", "44 minutes ago", "about a year ago": how long ago a message was
// written, in English, for the conversation list. A time in the future reads as now.
namespace RelativeTime {
QString label(const QDateTime &createdAt, const QDateTime &now);
}  // namespace RelativeTime
