/*
 * Puts a message on the clipboard and reports the result as an Outcome. copy handles text
 * directly. For media it awaits resolveMediaLocalPath on the first attachment, then hands the file
 * to copyImageBytes_ for images or copyFile_ for anything else; both can be replaced through
 * setters. Both coroutines hold a QPointer to the copier across their awaits, because it can be
 * destroyed while a download runs.
 */
#include "ui/message_actions/message_copier.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include "data/api/api_exceptions.h"
#include "data/downloads/media_downloader.h"
#include "data/downloads/safe_file_name.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "platform/desktop/app_temporary_directory.h"

namespace {
bool existingFile(const std::optional<QString> &path) {
    // A path counts only if it is present, not empty, and names an existing regular file; a
    // directory or a vanished path falls through to the next source.
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}
}  // namespace

MessageCopier::MessageCopier(LoggerRepository *logger, QObject *parent) : QObject(parent), logger_(logger) {}

QString MessageCopier::temporaryDirectory() const {
    // An empty override falls back to the application's temporary folder.
    return temporaryDirectory_.isEmpty() ? applicationTemporaryDirectory() : temporaryDirectory_;
}

void MessageCopier::warn(const QString &text) const {
    if (logger_) {
        logger_->warning(text);
    }
}

QCoro::Task<std::optional<QString>> MessageCopier::resolveMediaLocalPath(GetChatMessagesItemMedia media) {
    if (existingFile(media.downloadedFilePath)) {
        co_return *media.downloadedFilePath;
    }
    if (existingFile(media.localPath)) {
        co_return *media.localPath;
    }
    QPointer<MessageCopier> self(this);
    QString target;
    try {
        // A file already in the temporary folder under the portable form of the attachment's name
        // is used without downloading again.
        const QString earlier =
            QDir(temporaryDirectory()).filePath(safeFileName(media.name, FileNameCharacters::portable));
        if (QFileInfo(earlier).isFile()) {
            co_return earlier;
        }
        // url is used when it is set and not empty; otherwise the download falls back to fileUrl.
        const QString url = media.url.value_or(QString()).isEmpty() ? media.fileUrl : *media.url;
        MediaDownloader &downloader = downloader_ ? *downloader_ : MediaDownloader::instance();
        target = co_await downloader.fetch(url, media.name);
    } catch (...) {
        if (self) {  // the copier goes with its conversation screen, maybe during the download
            warn(QStringLiteral("Copy: failed to materialise media ") + media.name + QStringLiteral(": ") +
                 describeError(std::current_exception()));
        }
        co_return std::nullopt;
    }
    co_return target;
}

QCoro::Task<MessageCopier::Outcome> MessageCopier::copy(GetChatMessagesItem message) {
    if (message->messageType == u"text") {
        QGuiApplication::clipboard()->setText(message->content);
        co_return Outcome::textCopied;
    }
    if (message->messageType != u"media" || !message->media || message->media->isEmpty()) {
        co_return Outcome::notCopied;
    }
    // Only the first attachment is copied, however many the message has.
    const GetChatMessagesItemMedia media = message->media->first();
    QPointer<MessageCopier> self(this);
    const std::optional<QString> path = co_await resolveMediaLocalPath(media);
    // A copier destroyed during the await answers notCopied, whose text is empty, so the user is
    // told nothing.
    if (!self) {
        co_return Outcome::notCopied;
    }
    if (!path) {
        co_return Outcome::noLocalFile;
    }
    bool copied = false;
    if (media.type == u"image") {
        QFile file(*path);
        // An image file that cannot be opened leaves copied false, which is reported as
        // clipboardRefused.
        if (file.open(QIODevice::ReadOnly)) {
            copied = copyImageBytes_(file.readAll(), media.mimeType, media.name);
        }
    } else {
        copied = copyFile_(*path, media.name);
    }
    if (!copied) {
        co_return Outcome::clipboardRefused;
    }
    co_return media.type == u"image" ? Outcome::imageCopied : Outcome::fileCopied;
}

QString MessageCopier::outcomeText(Outcome outcome, const QWidget *context) {
    switch (outcome) {
        case Outcome::textCopied:
            return t(context, QStringLiteral("messageCopiedToClipboard"));
        case Outcome::imageCopied:
            return t(context, QStringLiteral("imageCopiedToClipboard"));
        case Outcome::fileCopied:
            return t(context, QStringLiteral("fileCopiedToClipboard"));
        case Outcome::noLocalFile:
            // Unlike the other outcomes, this text is fixed and not looked up by translation key.
            return QStringLiteral("Failed to copy file");
        case Outcome::clipboardRefused:
            return t(context, QStringLiteral("failedToCopyFile"));
        case Outcome::notCopied:
            return {};
    }
    return {};
}
