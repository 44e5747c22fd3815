/*
 * Turns demo asset files into attachments. attach reads one file from the folder and stores its
 * bytes in the fake backend's file store under a new random id. It returns the media entry the
 * client expects, pointing at the stored file's address. addTo then puts such an entry into a
 * message so that it goes out as a media message.
 */
#include "agent_media.h"

#include "fake_backend.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

namespace {

// Chosen by MIME prefix; PDF and every text type count as documents, while "application/zip", for
// instance, gives "other".
QString kindOf(const QString &mimeType) {
    if (mimeType.startsWith(u"image/")) {
        return QStringLiteral("image");
    }
    if (mimeType.startsWith(u"audio/")) {
        return QStringLiteral("audio");
    }
    if (mimeType.startsWith(u"video/")) {
        return QStringLiteral("video");
    }
    return mimeType == u"application/pdf" || mimeType.startsWith(u"text/") ? QStringLiteral("document")
                                                                           : QStringLiteral("other");
}

}  // namespace

AgentMedia::AgentMedia(FakeBackend &backend, QString folder) : backend_(backend), folder_(std::move(folder)) {}

QString AgentMedia::defaultFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/demo");
}

std::optional<QJsonObject> AgentMedia::attach(const QString &asset, const QString &shownName) {
    // Asset names are the script's own; still, only a plain name inside the folder is read.
    if (asset.isEmpty() || QFileInfo(asset).fileName() != asset) {
        // A name such as "../x" or "sub/x" has a file name other than itself and is refused here.
        qWarning("velmora-simulator: not an asset name: %s", qPrintable(asset));
        return std::nullopt;
    }
    QFile file(folder_ + u'/' + asset);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("velmora-simulator: cannot read %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The type is judged from both the name and the bytes, so content can settle a name with an
    // unknown extension.
    const QString mimeType = QMimeDatabase().mimeTypeForFileNameAndData(asset, bytes).name();
    // Each attach stores a new copy under a new id, even for an asset sent before.
    const QString stored = QUuid::createUuid().toString(QUuid::Id128);
    backend_.store().files.insert(stored, FakeStoredFile{shownName, mimeType.toUtf8(), bytes});
    // Like the service's own attachments, the address twice: the viewers read "url".
    const QString address = backend_.origin() + QStringLiteral("/files/") + stored;
    return QJsonObject{{QStringLiteral("name"), shownName},        {QStringLiteral("size"), bytes.size()},
                       {QStringLiteral("type"), kindOf(mimeType)}, {QStringLiteral("fileUrl"), address},
                       {QStringLiteral("url"), address},           {QStringLiteral("mimeType"), mimeType},
                       {QStringLiteral("uploadName"), stored}};
}

void AgentMedia::addTo(FakeMessage &message, const QJsonObject &media, const QString &caption) {
    // Appends rather than replaces, so a second call leaves two files in the same message.
    message.media.append(media);
    message.messageType = QStringLiteral("media");
    message.content.clear();
    message.caption = caption.isEmpty() ? std::nullopt : std::optional<QString>(caption);
}
