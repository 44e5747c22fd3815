#include "localization/locales_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

#include "completion/signal_wait.h"
#include "data/api/received_body.h"
#include "data/logger/logger_repository.h"
#include "globals/vars.h"

namespace {

const QString kCacheFolder = QStringLiteral("locales_cache");
const QString kCacheFile = QStringLiteral("locales_v2.json");
// Far above any real set of tables; a larger reply is refused rather than held in memory.
constexpr qint64 kMaxBodyBytes = 64LL * 1024 * 1024;

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

LocalesStore &LocalesStore::instance() {
    return Vars::localesStore();
}

void LocalesStore::setRoot(LocalesRoot root, const QDateTime &at) {
    root_ = std::move(root);
    obtainedAt_ = at;
}

bool LocalesStore::isMemoryCacheFresh(std::chrono::seconds ttl) const {
    if (!root_ || !obtainedAt_.isValid()) {
        return false;
    }
    return obtainedAt_.msecsTo(now()) < std::chrono::duration_cast<std::chrono::milliseconds>(ttl).count();
}

QDateTime LocalesStore::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

QString LocalesStore::cacheDirectory() const {
    if (!cacheDirectory_.isEmpty()) {
        return cacheDirectory_;
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(kCacheFolder);
}

QString LocalesStore::cacheFilePath() const {
    return QDir(cacheDirectory()).filePath(kCacheFile);
}

void LocalesStore::resetForTesting() {
    root_.reset();
    obtainedAt_ = QDateTime();
    inFlight_.reset();
    clock_ = nullptr;
    cacheDirectory_.clear();
}

std::optional<LocalesRoot> LocalesStore::readFileCache(bool freshOnly, std::chrono::seconds ttl) const {
    const QString path = cacheFilePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        return std::nullopt;
    }
    if (freshOnly) {
        const qint64 ageMs = info.lastModified().msecsTo(now());
        if (ageMs >= std::chrono::duration_cast<std::chrono::milliseconds>(ttl).count()) {
            return std::nullopt;
        }
    }
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw LocalesFormatError(file.errorString());
        }
        return LocalesDecoding::decodeLocalesRoot(QJsonValue(QString::fromUtf8(file.readAll())));
    } catch (const std::exception &e) {
        LoggerRepository::instance().warning(QStringLiteral("Cached locales file invalid, refetching: ") +
                                             errorText(e));
        QFile::remove(path);
        return std::nullopt;
    }
}

void LocalesStore::writeFileCache(const LocalesRoot &root) const {
    // Written to a temporary file and renamed, so a crash never leaves half a file behind.
    QString failure;
    if (!QDir().mkpath(cacheDirectory())) {
        failure = QStringLiteral("cannot create ") + cacheDirectory();
    } else {
        QSaveFile file(cacheFilePath());
        if (!file.open(QIODevice::WriteOnly)) {
            failure = file.errorString();
        } else {
            file.write(LocalesDecoding::encodeLocalesRoot(root));
            if (!file.commit()) {
                failure = file.errorString();
            }
        }
    }
    if (!failure.isEmpty()) {
        LoggerRepository::instance().warning(QStringLiteral("Could not write locales file cache: ") + failure);
    }
}

QCoro::Task<void> LocalesStore::populate(QDateTime now, QString localesUrl, std::chrono::seconds ttl,
                                         std::chrono::milliseconds fetchCap) {
    LoggerRepository &log = LoggerRepository::instance();
    if (std::optional<LocalesRoot> cached = readFileCache(true, ttl)) {
        setRoot(std::move(*cached), now);
        log.debug(QStringLiteral("using file cache to load locales map"));
        co_return;
    }
    try {
        log.debug(QStringLiteral("Fetching locales from network"));
        const QByteArray body = co_await fetchLocalesBody(localesUrl, fetchCap);
        LocalesRoot root = LocalesDecoding::decodeLocalesRoot(LocalesDecoding::extractLocalesPayload(body));
        setRoot(root, now);
        writeFileCache(root);
    } catch (const std::exception &e) {
        log.error(QStringLiteral("Error loading locales: ") + errorText(e));
        if (std::optional<LocalesRoot> stale = readFileCache(false, ttl)) {
            setRoot(std::move(*stale), now);
            log.warning(QStringLiteral("Using stale file cache after fetch failure"));
        }
    }
}

QCoro::Task<QByteArray> fetchLocalesBody(QString localesUrl, std::chrono::milliseconds cap) {
    QNetworkAccessManager network;  // a client of its own: no credentials, no shared state
    QNetworkRequest request{QUrl(localesUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    ReceivedBody::requestUnencoded(request);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [raw = reply.get(), tooLarge](qint64 received, qint64) {
                         if (received > kMaxBodyBytes && !*tooLarge) {
                             *tooLarge = true;
                             raw->abort();
                         }
                     });
    const bool finished = reply->isFinished() || co_await nextSignal(reply.get(), &QNetworkReply::finished, cap);
    if (!finished) {
        reply->abort();
        throw LocalesFetchError(QStringLiteral("Failed to load locales: no reply within ") +
                                QString::number(cap.count()) + QStringLiteral(" ms"));
    }
    if (*tooLarge) {
        throw LocalesFetchError(QStringLiteral("Failed to load locales: reply too large"));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw LocalesFetchError(QStringLiteral("Failed to load locales: ") + reply->errorString());
    }
    if (status.toInt() != 200) {
        throw LocalesFetchError(QStringLiteral("Failed to load locales: ") + QString::number(status.toInt()));
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw LocalesFetchError(QStringLiteral("Failed to load locales: ") + reply->errorString());
    }
    const QByteArray body = reply->readAll();
    if (const QString cut = ReceivedBody::whyIncomplete(*reply, body.size()); !cut.isEmpty()) {
        throw LocalesFetchError(QStringLiteral("Failed to load locales: ") + cut);
    }
    co_return body;
}
