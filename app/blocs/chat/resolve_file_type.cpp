#include "blocs/chat/resolve_file_type.h"

#include <QMimeDatabase>
#include <QStringList>

QString resolveFileType(const QString &mimeType) {
    static const QStringList documents{
        QStringLiteral("application/pdf"),
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
        QStringLiteral("text/plain")};
    if (mimeType.startsWith(u"image/")) {
        return QStringLiteral("image");
    }
    if (mimeType.startsWith(u"video/")) {
        return QStringLiteral("video");
    }
    if (mimeType.startsWith(u"audio/")) {
        return QStringLiteral("audio");
    }
    return documents.contains(mimeType) ? QStringLiteral("document") : QStringLiteral("other");
}

QString mimeTypeForPath(const QString &path) {
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}
