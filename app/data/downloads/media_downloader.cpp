#include "data/downloads/media_downloader.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "data/api/received_body.h"
#include "data/api/reply_handle.h"
#include "data/downloads/safe_file_name.h"
#include "platform/desktop/app_temporary_directory.h"

namespace {

QString urlDigest(const QString &url) {
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isHttpUrl(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// An error page is never kept; this much of it is read (and dropped) before the
// download stops with the status.
constexpr qint64 kMaxErrorBodyBytes = 64 * 1024;
constexpr qint64 kReadAheadBytes = 1024 * 1024;

QString tooLarge(const DownloadLimits &limits) {
    return QStringLiteral("The file is larger than %1 MB").arg(limits.maxBytes / (1024 * 1024));
}

void makePrivateFolder(const QString &path) {
    if (!QDir().mkpath(path)) {
        throw DownloadError("Cannot create the download folder");
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Earlier versions kept downloads in the private runtime folder, a small in-memory file
// system on most desktops; they are cached elsewhere now.
void removeOldDownloads() {
    try {
        QDir(applicationTemporaryDirectory() + QStringLiteral("/downloads")).removeRecursively();
    } catch (const std::exception &) {
        // no runtime folder: nothing was left there
    }
}

}  // namespace

MediaDownloader::MediaDownloader(QString folder, QObject *parent)
    : QObject(parent), folder_(std::move(folder)), cache_(folder_), network_(new QNetworkAccessManager(this)) {
    // Redirects are checked one by one (http and https only); no cookies are kept.
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    network_->setCookieJar(nullptr);
}

MediaDownloader::~MediaDownloader() {
    // Transfers still running end now, as cancelled. The network manager would otherwise
    // delete their replies without a finished signal, and each waiting download (with its
    // partial file and its hold on the cache) would stay suspended for good.
    closing_ = true;
    const QList<QNetworkReply *> replies = network_->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning()) {
            reply->abort();
        }
    }
}

MediaDownloader &MediaDownloader::instance() {
    static QPointer<MediaDownloader> one;
    if (!one) {
        QString folder = MediaCache::defaultFolder();
        if (!folder.isEmpty() && QDir().mkpath(folder)) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            folder.clear();  // every fetch then fails with a clear error
        }
        removeOldDownloads();
        one = new MediaDownloader(folder, QCoreApplication::instance());
    }
    return *one;
}

bool MediaDownloader::isFetchable(const QString &url) {
    return isHttpUrl(QUrl(url, QUrl::StrictMode));
}

bool MediaDownloader::isFetchable(const QUrl &url) {
    return isHttpUrl(url);
}

QString MediaDownloader::targetPath(const QString &url, const QString &name) const {
    QString chosen = name;
    if (chosen.trimmed().isEmpty()) {
        chosen = QUrl(url).path().section(u'/', -1);
    }
    return folder_ + QStringLiteral("/downloads/") + urlDigest(url) + u'/' + safeFileName(chosen);
}

QCoro::Task<QString> MediaDownloader::fetch(QString url, QString name, DownloadLimits limits) {
    if (!isFetchable(url)) {
        throw DownloadError("Only http and https addresses can be downloaded");
    }
    if (folder_.isEmpty()) {
        throw DownloadError("No cache folder for downloads");
    }
    if (const QString known = known_.value(url); !known.isEmpty() && QFileInfo(known).size() > 0) {
        MediaCache::markUsed(known);
        co_return known;
    }
    std::shared_ptr<SingleFlight<QString>> &slot = flights_[url];
    if (!slot) {
        slot = std::make_shared<SingleFlight<QString>>();
    }
    const std::shared_ptr<SingleFlight<QString>> flight = slot;
    const QString target = targetPath(url, name);
    QPointer<MediaDownloader> self(this);
    std::function<QCoro::Task<QString>()> start = [self, url, target, limits]() -> QCoro::Task<QString> {
        if (!self || self->closing_) {
            throw DownloadError("The download was cancelled");
        }
        return self->download(url, target, limits);
    };
    QString path = co_await flight->run(start);
    co_return path;
}

QCoro::Task<QString> MediaDownloader::download(QString url, QString target, DownloadLimits limits) {
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() > 0) {
        known_.insert(url, target);  // from an earlier run: reused without a request
        MediaCache::markUsed(target);
        co_return target;
    }
    const MediaCache::Hold writing = cache_.hold(target);
    makePrivateFolder(existing.absolutePath());
    if (existing.exists()) {
        QFile::remove(target);  // an empty leftover
    }

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        throw DownloadError("Cannot write the download: " + file.errorString().toStdString());
    }
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(int(limits.receiveTimeout.count()));
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!limits.userAgent.isEmpty()) {
        request.setHeader(QNetworkRequest::UserAgentHeader, limits.userAgent);
    }
    ReceivedBody::requestUnencoded(request);
    ReplyHandle reply(network_->get(request));
    QNetworkReply *raw = reply.get();
    // The network thread reads no further ahead than this, however late the UI thread drains
    // it: a sender that outpaces a busy window is held back instead of filling memory.
    raw->setReadBufferSize(kReadAheadBytes);
    QString refusal;  // set when we stop the transfer ourselves
    qint64 received = 0;
    auto refuse = [raw, &refusal](const QString &why) {
        if (refusal.isEmpty()) {
            refusal = why;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, refuse](const QUrl &next) {
        if (isHttpUrl(next)) {
            Q_EMIT raw->redirectAllowed();
        } else {
            refuse(QStringLiteral("The download was redirected to an address that is not http or https"));
        }
    });
    auto statusOk = [raw] {
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status < 300;
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, &limits, refuse] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBytes) {
            refuse(tooLarge(limits));
        }
    });
    qint64 dropped = 0;  // bytes of error pages read and dropped
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &file, &received, &dropped, &limits, refuse, statusOk] {
        if (!statusOk()) {
            // Read as it comes so that nothing piles up; only the status is reported.
            dropped += raw->skip(raw->bytesAvailable());
            if (dropped > std::min(limits.maxBytes, kMaxErrorBodyBytes)) {
                const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                refuse(QStringLiteral("The server answered %1").arg(status));
            }
            return;
        }
        const QByteArray chunk = raw->readAll();
        received += chunk.size();
        if (received > limits.maxBytes) {
            refuse(tooLarge(limits));
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            refuse(QStringLiteral("Cannot write the download: ") + file.errorString());
        }
    });
    // The no-progress time-out alone lets a body that drips a byte at a time run for ever.
    QTimer pace;
    QElapsedTimer running;
    running.start();
    if (limits.minimumBytesPerSecond > 0) {
        pace.setInterval(int(std::clamp<qint64>(limits.rateGrace.count() / 2, 50, 1000)));
        QObject::connect(&pace, &QTimer::timeout, raw, [&running, &received, &dropped, &limits, refuse] {
            const qint64 late = running.elapsed() - limits.rateGrace.count();
            if (late > 0 && (received + dropped) < limits.minimumBytesPerSecond * late / 1000) {
                refuse(QStringLiteral("The download is too slow (under %1 KB/s)")
                           .arg(std::max<qint64>(1, limits.minimumBytesPerSecond / 1024)));
            }
        });
        pace.start();
    }
    if (raw->isRunning()) {
        co_await raw;
    }
    pace.stop();
    // What is left after the last readyRead.
    if (refusal.isEmpty() && raw->error() == QNetworkReply::NoError && statusOk() && raw->bytesAvailable() > 0) {
        const QByteArray rest = raw->readAll();
        received += rest.size();
        if (received > limits.maxBytes) {
            refusal = tooLarge(limits);
        } else if (file.write(rest) != rest.size()) {
            refusal = QStringLiteral("Cannot write the download: ") + file.errorString();
        }
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString failure = refusal;
    if (failure.isEmpty() && status != 0 && (status < 200 || status >= 300)) {
        failure = QStringLiteral("The server answered %1").arg(status);
    } else if (failure.isEmpty() && raw->error() != QNetworkReply::NoError) {
        failure = raw->errorString();
    } else if (failure.isEmpty()) {
        failure = ReceivedBody::whyIncomplete(*raw, received);
    }
    if (failure.isEmpty() && received == 0) {
        failure = QStringLiteral("The download was empty");
    }
    if (!failure.isEmpty()) {
        file.cancelWriting();
        throw DownloadError(failure.toStdString());
    }
    if (!file.commit()) {
        throw DownloadError("Cannot keep the download: " + file.errorString().toStdString());
    }
    known_.insert(url, target);
    MediaCache::markUsed(target);
    cache_.trim();  // the new file is still held: it stays even when it alone passes the limit
    co_return target;
}

QCoro::Task<QString> MediaDownloader::probeContentType(QString url, QByteArray userAgent,
                                                       std::chrono::milliseconds timeout) {
    if (!isFetchable(url) || closing_) {
        co_return QString();
    }
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(int(timeout.count()));
    if (!userAgent.isEmpty()) {
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    }
    ReplyHandle reply(network_->head(request));
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw](const QUrl &next) {
        if (isHttpUrl(next)) {
            Q_EMIT raw->redirectAllowed();
        } else {
            raw->abort();
        }
    });
    if (raw->isRunning()) {
        co_await raw;
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status <= 0 || status >= 500) {
        co_return QString();
    }
    const QString type = raw->header(QNetworkRequest::ContentTypeHeader).toString();
    co_return type.section(u';', 0, 0).trimmed().toLower();
}
