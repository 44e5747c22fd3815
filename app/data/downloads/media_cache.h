#pragma once

#include <QHash>
#include <QString>

#include <memory>

// Media kept on disk for the viewers and players: every file under one folder, within a
// total size. When the total grows past the limit the least recently used files go
// first ("used" is a file's modification time, which a reuse refreshes). A file someone
// holds (a running download, a player, a viewer) is never removed, nor are the partial
// files written beside it.
class MediaCache {
public:
    static constexpr qint64 kDefaultLimitBytes = 1024LL * 1024 * 1024;

    explicit MediaCache(QString folder, qint64 limitBytes = kDefaultLimitBytes);

    // The user's cache folder for media ("<XDG cache>/velmora/media").
    static QString defaultFolder();

    const QString &folder() const { return folder_; }
    qint64 limitBytes() const { return limit_; }
    void setLimitBytes(qint64 bytes) { limit_ = bytes; }

    // Keeps `path` (and files beside it that start with "<path>." or "<path>/") from
    // being removed while the hold lives. Holds may outlive the cache.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold &&other) noexcept;
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold();
        void release();

    private:
        friend class MediaCache;
        Hold(std::shared_ptr<QHash<QString, int>> holds, QString path);
        std::shared_ptr<QHash<QString, int>> holds_;
        QString path_;
    };
    Hold hold(const QString &path);
    bool isHeld(const QString &path) const;

    // Marks `path` as just used, so it is among the last to go.
    static void markUsed(const QString &path);

    // Removes the least recently used files that nobody holds until the total fits the
    // limit; the total left.
    qint64 trim();

private:
    QString folder_;
    qint64 limit_;
    std::shared_ptr<QHash<QString, int>> holds_ = std::make_shared<QHash<QString, int>>();
};
