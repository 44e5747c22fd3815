/*
 * Loads profile pictures by address through three tiers: Qt's in-memory pixmap cache, then a file
 * named by the address's SHA-256 in the app's cache directory, then an HTTP(S) download that fills
 * both. Callers pass a receiver object, and each waiter's callback runs only if its receiver still
 * exists when the download ends. Concurrent loads of one address share a single request through
 * pending_. CachedPicture uses the cache to hold one picture for a widget and repaint that widget
 * when the picture arrives.
 */
#include "ui/profile_photo/profile_image_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmapCache>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include "data/api/received_body.h"

namespace {

constexpr int kTransferTimeoutMs = 30000;

}  // namespace

ProfileImageCache &ProfileImageCache::instance() {
    // A single process-wide cache, created on first use and never deleted.
    static auto *cache = new ProfileImageCache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                               QStringLiteral("/profile_pictures"));
    return *cache;
}

ProfileImageCache::ProfileImageCache(const QString &diskDirectory, QObject *parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), directory_(diskDirectory) {
    QDir().mkpath(directory_);
    // The directory is made readable, writable and enterable by its owner only.
    QFile::setPermissions(directory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Redirects are followed except those from https to http.
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QString ProfileImageCache::memoryKey(const QString &url) {
    // The prefix keeps these entries apart from other users of the shared QPixmapCache.
    return QStringLiteral("profilePhoto:") + url;
}

QString ProfileImageCache::diskPath(const QString &url) const {
    // A name derived from the address, never the address itself.
    return directory_ + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QPixmap ProfileImageCache::cached(const QString &url) const {
    QPixmap pixmap;
    QPixmapCache::find(memoryKey(url), &pixmap);
    return pixmap;
}

void ProfileImageCache::load(const QString &url, QObject *receiver, std::function<void(const QPixmap &)> done) {
    // A memory hit, a rejected address and a disk hit all call done before load returns; only a
    // download calls it later.
    const QPixmap hit = cached(url);
    if (!hit.isNull()) {
        done(hit);
        return;
    }
    const QUrl address(url);
    // Anything but a valid http or https address gets a null pixmap at once, without touching the
    // disk or the network.
    if (!address.isValid() ||
        (address.scheme() != QStringLiteral("https") && address.scheme() != QStringLiteral("http"))) {
        done(QPixmap());
        return;
    }
    QFile stored(diskPath(url));
    // An empty file, an oversized file or one that does not decode falls through to a download,
    // and a successful download overwrites it.
    if (stored.size() > 0 && stored.size() <= kMaxPictureBytes && stored.open(QIODevice::ReadOnly)) {
        QPixmap fromDisk;
        if (fromDisk.loadFromData(stored.readAll())) {
            QPixmapCache::insert(memoryKey(url), fromDisk);
            done(fromDisk);
            return;
        }
    }
    // One request per address: waiters of an address in flight join it.
    const bool inFlight = pending_.contains(url);
    // The waiter is queued in both cases, so a second caller joins the first caller's list and
    // returns without sending a request.
    pending_[url].append({QPointer<QObject>(receiver), std::move(done)});
    if (inFlight) {
        return;
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(kTransferTimeoutMs);
    ReceivedBody::requestUnencoded(request);
    QNetworkReply *reply = network_->get(request);
    // A picture larger than the limit is not read.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxPictureBytes || total > kMaxPictureBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        QPixmap pixmap;
        QByteArray bytes;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 is accepted for replies that carry no HTTP status, and any 2xx status counts as
        // success.
        if (reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
            bytes = reply->readAll();
            // A cut picture would show (and stay on disk) with its lower part missing.
            if (ReceivedBody::whyIncomplete(*reply, bytes.size()).isEmpty()) {
                pixmap.loadFromData(bytes);
            }
        }
        // Only a decodable picture is stored; QSaveFile writes to a temporary file and replaces
        // the target on commit, so a failed write leaves no partial file.
        if (!pixmap.isNull()) {
            QPixmapCache::insert(memoryKey(url), pixmap);
            QSaveFile file(diskPath(url));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
                file.commit();
            }
        }
        // take removes the address before the callbacks run, so a later load of the same address,
        // including one after a failure, starts a new request.
        const QList<Waiter> waiters = pending_.take(url);
        for (const Waiter &waiter : waiters) {
            if (waiter.receiver) {
                waiter.done(pixmap);
            }
        }
    });
}

QCoro::Task<void> ProfileImageCache::evict(QString url) {
    // Removes both the disk file and the memory entry; the coroutine finishes without suspending.
    QFile::remove(diskPath(url));
    QPixmapCache::remove(memoryKey(url));
    co_return;
}

void CachedPicture::setUrl(QWidget *owner, const QString &url) {
    // The same address changes nothing, so no repaint or reload happens.
    if (url == url_) {
        return;
    }
    url_ = url;
    // The old picture is cleared and the owner repainted at once, so a previous picture never
    // shows under a new address.
    picture_ = QPixmap();
    owner->update();
    if (url.isEmpty()) {
        return;
    }
    // The owner holds this picture, so the owner's lifetime bounds the callback's.
    ProfileImageCache::instance().load(url, owner, [this, owner, url](const QPixmap &picture) {
        // The address check drops a result that arrives after setUrl has moved on to another
        // address, and a null result leaves the picture empty.
        if (url == url_ && !picture.isNull()) {
            picture_ = picture;
            owner->update();
        }
    });
}
