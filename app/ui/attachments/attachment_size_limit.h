#pragma once

#include <QList>
#include <QString>

#include "platform/clipboard/picked_file.h"

// How much one message may carry in files. The service refuses a larger upload, and only
// after the whole body was sent, so the client checks first and says why.
namespace AttachmentSizeLimit {

inline constexpr qint64 kDefaultBytes = 50LL * 1024 * 1024;

// "MAX_ATTACHMENT_MB" of ".env" in whole megabytes, else the default.
qint64 configuredBytes();

// What goes on and what the user is told: files over the limit stay behind, each named
// with its size and the limit.
struct Check {
    QList<PickedFile> accepted;
    QStringList messages;
};
Check filesWithin(const QList<PickedFile> &files, qint64 limitBytes);

// The message for kept files that are too large together, or nothing when they fit.
QString totalTooLarge(const QList<PickedFile> &files, qint64 limitBytes);

}  // namespace AttachmentSizeLimit
