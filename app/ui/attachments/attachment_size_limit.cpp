#include "ui/attachments/attachment_size_limit.h"

#include "localization/localizations.h"
#include "ui/attachments/media_caption_screen.h"
#include "utils/dot_env.h"

namespace AttachmentSizeLimit {

qint64 configuredBytes() {
    const DotEnv &env = DotEnv::instance();
    if (!env.isInitialized()) {
        return kDefaultBytes;
    }
    bool ok = false;
    const qint64 megabytes = env.get(QStringLiteral("MAX_ATTACHMENT_MB")).trimmed().toLongLong(&ok);
    // A limit of a terabyte or more is a typing error, not a wish.
    return ok && megabytes > 0 && megabytes < 1024 * 1024 ? megabytes * 1024 * 1024 : kDefaultBytes;
}

Check filesWithin(const QList<PickedFile> &files, qint64 limitBytes) {
    Check check;
    for (const PickedFile &file : files) {
        if (file.size <= limitBytes) {
            check.accepted.append(file);
            continue;
        }
        check.messages.append(
            ::tr(QStringLiteral("attachmentTooLarge"), {{QStringLiteral("name"), file.name},
                                                        {QStringLiteral("size"), formatFileSize(file.size)},
                                                        {QStringLiteral("limit"), formatFileSize(limitBytes)}}));
    }
    return check;
}

QString totalTooLarge(const QList<PickedFile> &files, qint64 limitBytes) {
    qint64 total = 0;
    for (const PickedFile &file : files) {
        total += file.size;
    }
    if (total <= limitBytes) {
        return QString();
    }
    return ::tr(QStringLiteral("attachmentsTooLargeTogether"), {{QStringLiteral("size"), formatFileSize(total)},
                                                                {QStringLiteral("limit"), formatFileSize(limitBytes)}});
}

}  // namespace AttachmentSizeLimit
