#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// What a link preview shows: the page's title, description and image. Nothing else
// from the page is kept.
struct LinkPreviewData {
    QString url;
    QString title;
    QString description;
    QImage image;

    bool isEmpty() const { return title.isEmpty() && description.isEmpty() && image.isNull(); }
};

struct LinkPreviewPolicy {
    std::chrono::milliseconds timeout{5000};  // the whole fetch, redirects and image included
    qint64 maxPageBytes = 512 * 1024;         // read no more of a page than this (its head is what counts)
    qint64 maxImageBytes = 2 * 1024 * 1024;   // a larger image is not shown
    int maxRedirects = 5;
    // Loopback addresses are refused unless this is set (tests serve pages there).
    bool allowLoopback = false;
};

// Fetches link previews from the open web only: http and https, and every address a
// host name (or a redirect) resolves to must be public; private, loopback, link-local,
// multicast and reserved addresses are refused. The request goes to the checked address,
// so a second lookup cannot point it elsewhere.
class LinkPreviewFetcher : public QObject {
    Q_OBJECT
public:
    explicit LinkPreviewFetcher(LinkPreviewPolicy policy = {}, QObject *parent = nullptr);

    const LinkPreviewPolicy &policy() const { return policy_; }
    // None when the link is refused, fails, times out or the page carries nothing to show.
    QCoro::Task<std::optional<LinkPreviewData>> fetch(QUrl url);

    // Whether an address may be fetched from under a policy.
    static bool isAllowedAddress(const QHostAddress &address, const LinkPreviewPolicy &policy);
    // What a page offers: its title, description and image address (resolved against `base`).
    struct Page {
        QString title;
        QString description;
        QUrl imageUrl;
    };
    static Page parseHtml(const QByteArray &html, const QUrl &base);

private:
    struct Body {
        QByteArray bytes;
        QUrl finalUrl;
        QString contentType;
    };
    // The body of `url` (redirects followed), whole; or, with `prefixWillDo`, its first
    // `maxBytes` when it is longer. None when it fails or arrives cut.
    QCoro::Task<std::optional<Body>> get(QUrl url, qint64 maxBytes, bool prefixWillDo,
                                         std::chrono::steady_clock::time_point deadline);

    LinkPreviewPolicy policy_;
    QNetworkAccessManager *network_;
};

// The link previews of one open conversation: each message's preview is fetched at most
// once and kept for the life of the screen.
class LinkPreviewStore : public QObject {
    Q_OBJECT
public:
    explicit LinkPreviewStore(LinkPreviewFetcher *fetcher, QObject *parent = nullptr);

    // The preview of a message when it has arrived; otherwise starts its fetch (once).
    const LinkPreviewData *previewFor(const QString &messageId, const QString &url);
    bool isPending(const QString &messageId) const { return pending_.contains(messageId); }

Q_SIGNALS:
    void previewArrived(const QString &messageId);

private:
    QCoro::Task<void> load(QString messageId, QString url);

    QPointer<LinkPreviewFetcher> fetcher_;
    QHash<QString, LinkPreviewData> previews_;  // an empty entry: nothing to show
    QSet<QString> pending_;
};
