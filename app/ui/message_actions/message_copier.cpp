#include "ui/message_actions/message_copier.h"

#include <QCoro/QCoroNetworkReply>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "platform/desktop/app_temporary_directory.h"

namespace {
bool existingFile(const std::optional<QString> &path) {
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}
}  // namespace

MessageCopier::MessageCopier(LoggerRepository *logger, QObject *parent) : QObject(parent), logger_(logger) {}

QString MessageCopier::temporaryDirectory() const {
    return temporaryDirectory_.isEmpty() ? applicationTemporaryDirectory() : temporaryDirectory_;
}

QString MessageCopier::safeFileName(const QString &name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                          u == '_' || u == '-';
        safe.append(keep ? c : QChar(u'_'));
    }
    if (safe.isEmpty() || safe == u"." || safe == u"..") {
        safe.prepend(u'_');
    }
    return safe;
}

void MessageCopier::warn(const QString &text) const {
    if (logger_) {
        logger_->warning(text);
    }
}

QCoro::Task<QByteArray> MessageCopier::download(QString url) {
    const QUrl parsed(url);
    // Only the web: a server-sent "file:" or other scheme must not read local files.
    if (!parsed.isValid() || (parsed.scheme() != u"https" && parsed.scheme() != u"http")) {
        throw std::runtime_error("not a web address: " + url.toStdString());
    }
    // A plain client of its own: no application credentials go to a media host.
    auto network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(parsed);
    request.setTransferTimeout(30000);
    QNetworkReply *reply = network->get(request);
    co_await reply;
    std::unique_ptr<QNetworkReply> owned(reply);
    if (reply->error() != QNetworkReply::NoError) {
        throw std::runtime_error(reply->errorString().toStdString());
    }
    co_return reply->readAll();
}

QCoro::Task<std::optional<QString>> MessageCopier::resolveMediaLocalPath(GetChatMessagesItemMedia media) {
    if (existingFile(media.downloadedFilePath)) {
        co_return *media.downloadedFilePath;
    }
    if (existingFile(media.localPath)) {
        co_return *media.localPath;
    }
    QString target;
    try {
        target = QDir(temporaryDirectory()).filePath(safeFileName(media.name));
        if (QFileInfo(target).isFile()) {
            co_return target;
        }
        const QString url = media.url.value_or(QString()).isEmpty() ? media.fileUrl : *media.url;
        const QByteArray bytes = co_await download(url);
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw std::runtime_error(file.errorString().toStdString());
        }
    } catch (...) {
        warn(QStringLiteral("Copy: failed to materialise media ") + media.name + QStringLiteral(": ") +
             describeError(std::current_exception()));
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
    const GetChatMessagesItemMedia media = message->media->first();
    QPointer<MessageCopier> self(this);
    const std::optional<QString> path = co_await resolveMediaLocalPath(media);
    if (!self) {
        co_return Outcome::notCopied;
    }
    if (!path) {
        co_return Outcome::noLocalFile;
    }
    bool copied = false;
    if (media.type == u"image") {
        QFile file(*path);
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
        case Outcome::textCopied: return t(context, QStringLiteral("messageCopiedToClipboard"));
        case Outcome::imageCopied: return t(context, QStringLiteral("imageCopiedToClipboard"));
        case Outcome::fileCopied: return t(context, QStringLiteral("fileCopiedToClipboard"));
        case Outcome::noLocalFile: return QStringLiteral("Failed to copy file");
        case Outcome::clipboardRefused: return t(context, QStringLiteral("failedToCopyFile"));
        case Outcome::notCopied: return {};
    }
    return {};
}
