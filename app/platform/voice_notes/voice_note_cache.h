#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "completion/completion.h"

// Downloads `url` into `targetPath`; the path of the complete file, or none. The file
// appears only once the download is whole (a partial file is renamed when complete) and
// only from a 2xx answer.
using VoiceNoteDownload = std::function<QCoro::Task<std::optional<QString>>(QUrl url, QString targetPath)>;

// Remote voice notes, downloaded once per URL into the media cache as
// "voice_cache_<SHA-256 of the URL in hex><extension>", within the cache's size limit (a
// complete file from an earlier run is reused without a request). Concurrent
// requests for one URL share one download. Without a download function every request
// gives none, and the player streams the URL instead.
class VoiceNoteCache {
public:
    VoiceNoteCache(VoiceNoteDownload download, std::function<QString()> directory);

    // The process-wide cache: no download function until the application sets one.
    static VoiceNoteCache &instance();

    void setDownload(VoiceNoteDownload download) { download_ = std::move(download); }

    // The local path of the note at `url`, downloading it first when needed; none for an
    // empty or non-remote URL or a failed download. Safe to call repeatedly and from many players.
    QCoro::Task<std::optional<QString>> prefetch(QString url);

    // Whether a note's address may be fetched or streamed: http and https only, so that
    // an address from a message can never make the player read a local file or device.
    static bool isRemoteAddress(const QUrl &url);

    // "voice_cache_" + SHA-256 hex + extension.
    static QString cacheFileName(const QString &url);
    // The first of .m4a .aac .mp3 .opus .ogg .wav .flac .webm that the URL's path ends
    // with (case-insensitive), else .m4a.
    static QString extensionFor(const QString &url);

    int downloadsStarted() const { return downloadsStarted_; }
    bool isDownloading(const QString &url) const { return inFlight_.contains(url); }

private:
    QCoro::Task<void> run(QString url, Completion<std::optional<QString>> done);
    QCoro::Task<std::optional<QString>> download(QString url);

    VoiceNoteDownload download_;
    std::function<QString()> directory_;
    QHash<QString, Completion<std::optional<QString>>> inFlight_;
    QHash<QString, QString> known_;
    int downloadsStarted_ = 0;
};
