/*
 * Turns a remote voice-note URL into a local file in the directory that `directory_` names, with
 * at most one download per URL at a time. prefetch answers from `known_` while the recorded file
 * still has content. Otherwise it joins the Completion that `inFlight_` holds for that URL, or
 * registers a new one and starts run. run awaits download, logs any exception with the URL's query
 * removed, then drops the in-flight entry and completes every waiter with the path or none.
 * download reuses a non-empty file already at the target name before it calls the download
 * function.
 */
#include "platform/voice_notes/voice_note_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include "data/downloads/media_downloader.h"
#include "engine/debug_print.h"

namespace {

// A zero-byte file counts as absent, so an empty leftover is never handed to the player.
bool hasContent(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// The URL as logged: without its query and fragment, which may carry an access signature.
QString forLog(const QString &url) {
    return QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

}  // namespace

VoiceNoteCache::VoiceNoteCache(VoiceNoteDownload download, std::function<QString()> directory)
    : download_(std::move(download)), directory_(std::move(directory)) {}

VoiceNoteCache &VoiceNoteCache::instance() {
    static VoiceNoteCache cache({}, [] { return MediaDownloader::instance().folder(); });
    return cache;
}

QString VoiceNoteCache::extensionFor(const QString &url) {
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    for (const char *extension : {".m4a", ".aac", ".mp3", ".opus", ".ogg", ".wav", ".flac", ".webm"}) {
        if (path.endsWith(QLatin1String(extension))) {
            return QString::fromLatin1(extension);
        }
    }
    return QStringLiteral(".m4a");
}

bool VoiceNoteCache::isRemoteAddress(const QUrl &url) {
    return MediaDownloader::isFetchable(url);
}

QString VoiceNoteCache::cacheFileName(const QString &url) {
    // The same URL always maps to the same 64-hex-digit name, so a file from an earlier run is
    // found without a request.
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("voice_cache_") + QString::fromLatin1(digest) + extensionFor(url);
}

QCoro::Task<std::optional<QString>> VoiceNoteCache::prefetch(QString url) {
    if (url.isEmpty() || !isRemoteAddress(QUrl(url))) {
        co_return std::nullopt;
    }
    if (const auto known = known_.constFind(url); known != known_.constEnd()) {
        if (hasContent(*known)) {
            co_return *known;
        }
        known_.erase(known);  // removed behind our back: fetch it again
    }
    Completion<std::optional<QString>> flight;
    if (const auto running = inFlight_.constFind(url); running != inFlight_.constEnd()) {
        flight = *running;
    } else {
        // The entry goes in before run starts, because run removes it itself and may reach that
        // point before returning here.
        inFlight_.insert(url, flight);
        run(url, flight);
    }
    std::optional<QString> path = co_await flight;  // a local: see the QCoro co_return trap
    co_return path;
}

QCoro::Task<void> VoiceNoteCache::run(QString url, Completion<std::optional<QString>> done) {
    std::optional<QString> path;
    try {
        path = co_await download(url);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("VoiceNoteCache: download failed for ") + forLog(url) + QStringLiteral(" – ") +
                   QString::fromUtf8(e.what()));
    } catch (...) {
        debugPrint(QStringLiteral("VoiceNoteCache: download failed for ") + forLog(url) +
                   QStringLiteral(" – unknown error"));
    }
    // The entry is removed before completing, so a waiter that calls prefetch again on waking goes
    // through `known_` and does not join a finished flight.
    inFlight_.remove(url);
    done.complete(path);
}

QCoro::Task<std::optional<QString>> VoiceNoteCache::download(QString url) {
    const QString target = QDir(directory_()).filePath(cacheFileName(url));
    if (hasContent(target)) {
        known_.insert(url, target);
        co_return target;
    }
    if (QFileInfo::exists(target)) {
        QFile::remove(target);  // an empty leftover; a failure shows in the download
    }
    if (!download_) {
        co_return std::nullopt;
    }
    // Counts only real requests: a hit on an existing file and the case with no download function
    // both return above this line.
    ++downloadsStarted_;
    const std::optional<QString> written = co_await download_(QUrl(url), target);
    if (!written || !hasContent(*written)) {
        debugPrint(QStringLiteral("VoiceNoteCache: download failed for ") + forLog(url) + QStringLiteral(" – no file"));
        co_return std::nullopt;
    }
    known_.insert(url, *written);
    co_return written;
}
