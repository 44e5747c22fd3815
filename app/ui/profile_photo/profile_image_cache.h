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
class QWidget;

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

// One widget's picture from the shared cache: the address it shows, and the picture once it
// has loaded. A later address wins over an earlier one still loading; a picture that fails
// leaves none, so the widget keeps its fallback.
class CachedPicture {
public:
    // Shows `url` in `owner`, which is repainted now and when the picture arrives.
    void setUrl(QWidget *owner, const QString &url);
    const QPixmap &pixmap() const { return picture_; }
    bool isNull() const { return picture_.isNull(); }

private:
    QString url_;
    QPixmap picture_;
};
