#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>

#include <completion/single_flight.h>

#include "data/downloads/media_cache.h"

class QNetworkAccessManager;
class QUrl;

// Limits of one download.
struct DownloadLimits {
    qint64 maxBytes = 512LL * 1024 * 1024;            // a longer body is refused and nothing is kept
    std::chrono::milliseconds receiveTimeout{30000};  // no byte for this long ends the download
    // After the grace period the body must average at least this rate, so a drip ends
    // too, at the latest after grace + maxBytes / minimumRate.
    qint64 minimumBytesPerSecond = 16 * 1024;
    std::chrono::milliseconds rateGrace{30000};
    QByteArray userAgent;  // empty: the HTTP library's own
};

// Why a download gave no file; the text is fit for a snack bar.
class DownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Downloads media (documents, images, videos, voice notes) for the viewers with an HTTP
// client of its own that carries no credentials of the application. Only http and https
// are fetched; only a 2xx answer is kept (an error page is read and dropped as it comes);
// the body is written to a partial file that is renamed into place when complete (of the
// length the server announced), so a failed or cut download leaves no file. Each file lands
// in the media cache under "downloads/<SHA-256 of the URL>/" with a name reduced to a safe
// base name: nothing from outside can place it elsewhere. A URL is fetched once: a complete
// file is reused, a running download is joined. After each download the cache is trimmed to
// its limit.
class MediaDownloader : public QObject {
    Q_OBJECT
public:
    // `folder`: the media cache's folder.
    explicit MediaDownloader(QString folder, QObject *parent = nullptr);
    ~MediaDownloader() override;

    // The process-wide downloader on the user's media cache folder.
    static MediaDownloader &instance();

    const QString &folder() const { return folder_; }
    // Players and viewers hold the file they show, so a trim never removes it.
    MediaCache &cache() { return cache_; }
    // Where `url` lands under `name` (the URL's last path segment when empty).
    QString targetPath(const QString &url, const QString &name) const;
    // Whether `url` is one this downloader fetches: a valid http or https address with
    // a host. Every other place that hands a server's address to the network or the
    // desktop asks this too.
    static bool isFetchable(const QString &url);
    static bool isFetchable(const QUrl &url);

    // The file of an earlier complete download of `url` in this process, or empty.
    QString knownPath(const QString &url) const { return known_.value(url); }

    // The local path of `url`'s body. Throws DownloadError.
    QCoro::Task<QString> fetch(QString url, QString name, DownloadLimits limits = {});
    // The content type a HEAD request reports (before any ";", trimmed, lower case);
    // empty when the request fails. Redirects are followed; statuses below 500 count.
    QCoro::Task<QString> probeContentType(QString url, QByteArray userAgent = {},
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));

private:
    QCoro::Task<QString> download(QString url, QString target, DownloadLimits limits);

    QString folder_;
    MediaCache cache_;
    QNetworkAccessManager *network_;
    QHash<QString, QString> known_;  // url -> complete file
    QHash<QString, std::shared_ptr<SingleFlight<QString>>> flights_;
    bool closing_ = false;  // set while being destroyed: no transfer starts any more
};
