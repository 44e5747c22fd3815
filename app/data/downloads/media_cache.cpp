#include "data/downloads/media_cache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

MediaCache::MediaCache(QString folder, qint64 limitBytes) : folder_(std::move(folder)), limit_(limitBytes) {}

QString MediaCache::defaultFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/media");
}

MediaCache::Hold::Hold(std::shared_ptr<QHash<QString, int>> holds, QString path)
    : holds_(std::move(holds)), path_(std::move(path)) {
    ++(*holds_)[path_];
}

MediaCache::Hold::Hold(Hold &&other) noexcept : holds_(std::move(other.holds_)), path_(std::move(other.path_)) {}

MediaCache::Hold &MediaCache::Hold::operator=(Hold &&other) noexcept {
    if (this != &other) {
        release();
        holds_ = std::move(other.holds_);
        path_ = std::move(other.path_);
    }
    return *this;
}

MediaCache::Hold::~Hold() {
    release();
}

void MediaCache::Hold::release() {
    if (!holds_) {
        return;
    }
    const auto it = holds_->find(path_);
    if (it != holds_->end() && --it.value() <= 0) {
        holds_->erase(it);
    }
    holds_.reset();
}

MediaCache::Hold MediaCache::hold(const QString &path) {
    return Hold(holds_, QFileInfo(path).absoluteFilePath());
}

bool MediaCache::isHeld(const QString &path) const {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (auto it = holds_->constBegin(); it != holds_->constEnd(); ++it) {
        const QString &held = it.key();
        if (absolute == held ||
            (absolute.startsWith(held) && (absolute.at(held.size()) == u'.' || absolute.at(held.size()) == u'/'))) {
            return true;
        }
    }
    return false;
}

void MediaCache::markUsed(const QString &path) {
    // Both times to now; a failure only makes the file look older than it is.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

qint64 MediaCache::trim() {
    struct Entry {
        QString path;
        qint64 size;
        qint64 usedAt;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    if (folder_.isEmpty()) {
        return 0;
    }
    QDirIterator it(folder_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            continue;  // never followed, never counted
        }
        entries.push_back({info.absoluteFilePath(), info.size(), info.lastModified().toMSecsSinceEpoch()});
        total += info.size();
    }
    if (total <= limit_) {
        return total;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.usedAt < b.usedAt; });
    const QDir root(folder_);
    for (const Entry &entry : entries) {
        if (total <= limit_) {
            break;
        }
        if (isHeld(entry.path) || !QFile::remove(entry.path)) {
            continue;
        }
        total -= entry.size;
        // A download's own folder goes with its last file.
        const QString parent = QFileInfo(entry.path).absolutePath();
        if (parent != root.absolutePath()) {
            QDir().rmdir(parent);
        }
    }
    return total;
}
