#include "platform/clipboard/clipboard_files.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSaveFile>
#include <QUuid>

#include <exception>

#include "data/downloads/safe_file_name.h"
#include "platform/desktop/app_temporary_directory.h"

namespace {

// The name an item was copied with, kept beside its data by our own copies.
const QString kSuggestedNameFormat = QStringLiteral("application/x-velmora-file-name");
// Qt's in-process image, offered when an image was put on the clipboard as a QImage.
const QString kQtImageFormat = QStringLiteral("application/x-qt-image");
// Long enough for any real name, short enough that the file name stays within the
// file system's limit.
constexpr int kMaxBaseNameLength = 120;

QString &temporaryDirectoryOverride() {
    static QString directory;
    return directory;
}

QString temporaryDirectory() {
    if (!temporaryDirectoryOverride().isEmpty()) {
        return temporaryDirectoryOverride();
    }
    return applicationTemporaryDirectory();
}

QString suggestedNameOf(const QMimeData *mime) {
    if (!mime->hasFormat(kSuggestedNameFormat)) {
        return {};
    }
    return QString::fromUtf8(mime->data(kSuggestedNameFormat)).trimmed();
}

}  // namespace

ClipboardItemReader ClipboardItemReader::fileReference(const QUrl &url, const QString &suggestedName) {
    ClipboardItemReader item;
    item.fileUrl_ = url;
    item.suggestedName_ = suggestedName;
    return item;
}

ClipboardItemReader ClipboardItemReader::image(const QString &mimeType, const QByteArray &bytes,
                                               const QString &suggestedName) {
    ClipboardItemReader item;
    item.imageFormat_ = mimeType;
    item.imageBytes_ = bytes;
    item.suggestedName_ = suggestedName;
    return item;
}

ClipboardItemReader ClipboardItemReader::plainText(const QString &text) {
    ClipboardItemReader item;
    item.text_ = text;
    return item;
}

bool ClipboardItemReader::canProvide(const QString &mimeType) const {
    if (mimeType == QLatin1String(fileReferenceFormat)) {
        return fileUrl_.has_value();
    }
    if (mimeType == QLatin1String(plainTextFormat)) {
        return text_.has_value();
    }
    return !imageFormat_.isEmpty() && mimeType == imageFormat_;
}

QByteArray ClipboardItemReader::imageBytes(const QString &mimeType) const {
    return mimeType == imageFormat_ ? imageBytes_ : QByteArray();
}

const QList<ClipboardFiles::ImageFormat> &ClipboardFiles::pasteImageFormats() {
    static const QList<ImageFormat> formats{{"image/png", ".png"},
                                            {"image/jpeg", ".jpg"},
                                            {"image/webp", ".webp"},
                                            {"image/gif", ".gif"},
                                            {"image/tiff", ".tiff"}};
    return formats;
}

void ClipboardFiles::setTemporaryDirectoryForTesting(const QString &directory) {
    temporaryDirectoryOverride() = directory;
}

QList<ClipboardItemReader> ClipboardFiles::readersOf(const QMimeData *mime) {
    QList<ClipboardItemReader> readers;
    if (mime == nullptr || mime->formats().isEmpty()) {
        return readers;
    }
    const QString suggested = suggestedNameOf(mime);
    const std::optional<QString> text = mime->hasText() ? std::optional<QString>(mime->text()) : std::nullopt;
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        for (const QUrl &url : urls) {
            readers.append(ClipboardItemReader::fileReference(url, urls.size() == 1 ? suggested : QString()));
        }
    }
    if (readers.isEmpty()) {
        // Only the first image format offered is read: each read may convert the image.
        const QStringList formats = mime->formats();
        for (const ImageFormat &format : pasteImageFormats()) {
            const QString type = QString::fromLatin1(format.mimeType);
            if (formats.contains(type)) {
                readers.append(ClipboardItemReader::image(type, mime->data(type), suggested));
                break;
            }
        }
        if (readers.isEmpty() && mime->hasImage() && formats.contains(kQtImageFormat)) {
            // An image put on the clipboard by this process as a QImage: offered as PNG.
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            QByteArray png;
            QBuffer buffer(&png);
            if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
                readers.append(ClipboardItemReader::image(QStringLiteral("image/png"), png, suggested));
            }
        }
    }
    if (readers.isEmpty()) {
        readers.append(ClipboardItemReader());
    }
    if (text) {
        readers.first().setText(*text);
    }
    return readers;
}

ClipboardPasteResult ClipboardFiles::readPaste() {
    try {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QMimeData *mime = clipboard != nullptr ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
        const QList<ClipboardItemReader> readers = readersOf(mime);
        if (readers.isEmpty()) {
            return {};
        }
        QList<PickedFile> files = extractFilesFromReaders(readers);
        if (!files.isEmpty()) {
            return {std::move(files), std::nullopt};
        }
        const std::optional<QString> text = readers.first().text();
        if (text && !text->isEmpty()) {
            return {{}, *text};
        }
    } catch (const std::exception &) {
        // A paste that fails gives nothing.
    }
    return {};
}

QList<PickedFile> ClipboardFiles::extractFilesFromReaders(const QList<ClipboardItemReader> &readers) {
    QList<PickedFile> files;
    for (const ClipboardItemReader &reader : readers) {
        try {
            if (std::optional<PickedFile> file = fileFromReader(reader)) {
                files.append(std::move(*file));
            }
        } catch (const std::exception &) {
            // This item gives no file; the others still count.
        }
    }
    return files;
}

std::optional<PickedFile> ClipboardFiles::fileFromReader(const ClipboardItemReader &reader) {
    if (reader.canProvide(QLatin1String(ClipboardItemReader::fileReferenceFormat))) {
        const QUrl url = *reader.fileUrl();
        if (!url.isValid() || url.scheme() != u"file") {
            return std::nullopt;
        }
        const QFileInfo info(url.toLocalFile());
        if (!info.isFile()) {
            return std::nullopt;
        }
        QString name = info.fileName();
        if (name.isEmpty()) {
            name = reader.suggestedName().isEmpty() ? QStringLiteral("pasted-file") : reader.suggestedName();
        }
        return PickedFile{info.absoluteFilePath(), name, info.size()};
    }
    for (const ImageFormat &format : pasteImageFormats()) {
        const QString type = QString::fromLatin1(format.mimeType);
        if (!reader.canProvide(type)) {
            continue;
        }
        const QByteArray bytes = reader.imageBytes(type);
        if (bytes.isEmpty()) {
            return std::nullopt;
        }
        return writeTempBytes(bytes, reader.suggestedName(), QString::fromLatin1(format.extension));
    }
    return std::nullopt;
}

bool ClipboardFiles::isPastedFile(const QString &path) {
    try {
        const QFileInfo file(path);
        return file.isFile() && !file.isSymLink() &&
               file.absolutePath() == QFileInfo(temporaryDirectory()).absoluteFilePath();
    } catch (const std::exception &) {
        return false;  // no private folder: nothing was pasted into it
    }
}

void ClipboardFiles::removePastedFiles(const QStringList &paths) {
    for (const QString &path : paths) {
        if (isPastedFile(path)) {
            QFile::remove(path);
        }
    }
}

QString ClipboardFiles::temporaryFileName(const QString &suggestedName, const QString &extension) {
    QString base = suggestedName;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0) {
        base.truncate(dot);
    }
    if (base.isEmpty()) {
        base = QStringLiteral("clipboard-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    base.truncate(kMaxBaseNameLength);
    // An extension always follows, so the name is never "." or "..".
    return safeFileName(base + extension, FileNameCharacters::portable);
}

std::optional<PickedFile> ClipboardFiles::writeTempBytes(const QByteArray &bytes, const QString &suggestedName,
                                                         const QString &extension) {
    const QString directory = temporaryDirectory();
    const QString path = QDir(directory).absoluteFilePath(temporaryFileName(suggestedName, extension));
    // Written beside and renamed over: a file of the same name is replaced, never written through.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return std::nullopt;
    }
    return PickedFile{path, QFileInfo(path).fileName(), bytes.size()};
}

bool ClipboardFiles::copyFile(const QString &path, const QString &suggestedName) {
    try {
        const QFileInfo info(path);
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (path.isEmpty() || !info.exists() || clipboard == nullptr) {
            return false;
        }
        const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        auto *mime = new QMimeData;
        mime->setUrls({url});
        mime->setText(suggestedName);
        mime->setData(kSuggestedNameFormat, suggestedName.toUtf8());
        // What desktop file managers read to paste a copied file.
        mime->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
        clipboard->setMimeData(mime, QClipboard::Clipboard);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString ClipboardFiles::copyFormatFor(const QString &mimeType) {
    const QString type = mimeType.toLower();
    if (type == u"image/jpeg" || type == u"image/jpg") {
        return QStringLiteral("image/jpeg");
    }
    if (type == u"image/webp" || type == u"image/gif" || type == u"image/tiff") {
        return type;
    }
    return QStringLiteral("image/png");
}

bool ClipboardFiles::copyImageBytes(const QByteArray &bytes, const QString &mimeType, const QString &suggestedName) {
    try {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (bytes.isEmpty() || clipboard == nullptr) {
            return false;
        }
        const QString format = copyFormatFor(mimeType);
        QByteArray data = bytes;
        if (format == u"image/png" && mimeType.toLower() != u"image/png") {
            // Bytes of another kind are never labelled PNG as they are: they are converted.
            QByteArray source = bytes;
            QBuffer input(&source);
            QImageReader reader(&input);
            const QImage image = reader.read();
            data.clear();
            QBuffer output(&data);
            if (image.isNull() || !output.open(QIODevice::WriteOnly) || !image.save(&output, "PNG")) {
                return false;
            }
        }
        auto *mime = new QMimeData;
        mime->setData(format, data);
        if (!suggestedName.isEmpty()) {
            mime->setData(kSuggestedNameFormat, suggestedName.toUtf8());
        }
        clipboard->setMimeData(mime, QClipboard::Clipboard);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}
