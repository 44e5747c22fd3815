#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;

// The pictures of clients, cached on disk and in memory by address. Fetched with a
// client of its own that carries none of the application's credentials.
class ProfileImageCache : public QObject {
    Q_OBJECT
public:
    static ProfileImageCache &instance();

    explicit ProfileImageCache(const QString &diskDirectory, QObject *parent = nullptr);

    // The picture of `url` when memory holds it; a null pixmap otherwise.
    QPixmap cached(const QString &url) const;
    // Calls `done` on `receiver`'s thread with the picture, or a null pixmap when it could
    // not be fetched or decoded; never when `receiver` is gone by then.
    void load(const QString &url, QObject *receiver, std::function<void(const QPixmap &)> done);
    // Forgets `url` on disk, then in memory.
    QCoro::Task<void> evict(QString url);

    static constexpr qint64 kMaxPictureBytes = 15 * 1024 * 1024;

private:
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QPixmap &)> done;
    };
    static QString memoryKey(const QString &url);
    QString diskPath(const QString &url) const;

    QHash<QString, QList<Waiter>> pending_;

    QNetworkAccessManager *network_;
    QString directory_;
};
