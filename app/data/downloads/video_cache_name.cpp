#include "data/downloads/video_cache_name.h"

#include <QCryptographicHash>
#include <QUrl>

namespace VideoCacheName {

QString extensionFor(const QString &contentType, const QString &url) {
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    if (type == u"video/webm") {
        return QStringLiteral(".webm");
    }
    if (type == u"video/mp4" || type == u"application/mp4" || type == u"video/x-m4v") {
        return QStringLiteral(".mp4");
    }
    if (type == u"video/quicktime") {
        return QStringLiteral(".mov");
    }
    if (type == u"video/x-msvideo") {
        return QStringLiteral(".avi");
    }
    if (type == u"video/x-matroska") {
        return QStringLiteral(".mkv");
    }
    const QString path = QUrl(url).path().toLower();
    for (const QString &extension : {QStringLiteral(".webm"), QStringLiteral(".mov"), QStringLiteral(".mkv"),
                                     QStringLiteral(".m4v"), QStringLiteral(".mp4")}) {
        if (path.endsWith(extension)) {
            return extension;
        }
    }
    return QStringLiteral(".mp4");
}

QString fileName(const QString &url, const QString &contentType) {
    return QStringLiteral("video_cache_") +
           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           extensionFor(contentType, url);
}

QByteArray userAgent() {
    return QByteArrayLiteral(
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36");
}

}  // namespace VideoCacheName
