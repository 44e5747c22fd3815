/*
 * Fetches a web page's title, description and preview image, refusing anything not on a public
 * address. fetch sets one deadline and calls get for the page and then for its og:image. get
 * follows redirects by hand, checks each host with isAllowedAddress, connects to the checked
 * address and caps what it reads. parseHtml pulls the fields from the page head through
 * metaContent. LinkPreviewStore keeps one result per message id and starts a detached load on
 * first request.
 */
#include "blocs/chat/link_preview.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTimer>

#include <memory>

#include "core/detached.h"
#include "data/api/received_body.h"

namespace {

using Clock = std::chrono::steady_clock;

bool inV4(quint32 address, quint32 network, int prefix) {
    // A prefix of 0 would shift by 32, which C++ leaves undefined, so it gets an all-zero mask.
    // Prefix 12 gives ~0 << 20, which is 0xFFF00000, so only the top 12 bits are compared.
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return (address & mask) == (network & mask);
}

quint32 v4(int a, int b, int c, int d) {
    return (quint32(a) << 24) | (quint32(b) << 16) | (quint32(c) << 8) | quint32(d);
}

bool isPublicV4(quint32 a) {
    // An address in any of these network/prefix ranges is not public; every other address is.
    static const std::pair<quint32, int> reserved[] = {
        {v4(0, 0, 0, 0), 8},      {v4(10, 0, 0, 0), 8},     {v4(100, 64, 0, 0), 10}, {v4(127, 0, 0, 0), 8},
        {v4(169, 254, 0, 0), 16}, {v4(172, 16, 0, 0), 12},  {v4(192, 0, 0, 0), 24},  {v4(192, 0, 2, 0), 24},
        {v4(192, 88, 99, 0), 24}, {v4(192, 168, 0, 0), 16}, {v4(198, 18, 0, 0), 15}, {v4(198, 51, 100, 0), 24},
        {v4(203, 0, 113, 0), 24}, {v4(224, 0, 0, 0), 4},    {v4(240, 0, 0, 0), 4},
    };
    for (const auto &[network, prefix] : reserved) {
        if (inV4(a, network, prefix)) {
            return false;
        }
    }
    return true;
}

QString decodeEntities(const QString &text) {
    // The HTML parser turns entities and stray tags into plain text, and runs of whitespace
    // collapse to one space.
    return QTextDocumentFragment::fromHtml(text).toPlainText().simplified();
}

// The content of a meta tag with this property or name, in either attribute order.
QString metaContent(const QString &head, const QString &key) {
    static const QRegularExpression metaTag(QStringLiteral("<meta\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Attribute values must be quoted, with single or double quotes; an unquoted value is not
    // seen.
    static const QRegularExpression attribute(QStringLiteral("([a-zA-Z:-]+)\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"));
    for (auto it = metaTag.globalMatch(head); it.hasNext();) {
        const QString tag = it.next().captured();
        QString name;
        QString content;
        for (auto at = attribute.globalMatch(tag); at.hasNext();) {
            const QRegularExpressionMatch m = at.next();
            const QString attr = m.captured(1).toLower();
            const QString value = m.captured(3).isNull() ? m.captured(4) : m.captured(3);
            if (attr == u"property" || attr == u"name") {
                name = value.toLower();
            } else if (attr == u"content") {
                content = value;
            }
        }
        if (name == key && !content.isEmpty()) {
            return decodeEntities(content);
        }
    }
    return {};
}

}  // namespace

LinkPreviewFetcher::LinkPreviewFetcher(LinkPreviewPolicy policy, QObject *parent)
    : QObject(parent), policy_(policy), network_(new QNetworkAccessManager(this)) {
    // Qt does not follow redirects itself, so get can check each new host before asking it.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool LinkPreviewFetcher::isAllowedAddress(const QHostAddress &address, const LinkPreviewPolicy &policy) {
    if (address.isNull()) {
        return false;
    }
    if (address.isLoopback()) {
        // Loopback is judged first, so allowLoopback decides it for IPv4 and IPv6 alike before the
        // range checks.
        return policy.allowLoopback;
    }
    bool isV4 = false;
    const quint32 mapped = address.toIPv4Address(&isV4);  // plain and IPv4-mapped IPv6
    if (isV4) {
        return isPublicV4(mapped);
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol) {
        return false;
    }
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const bool unspecified = std::all_of(std::begin(bytes.c), std::end(bytes.c), [](quint8 b) { return b == 0; });
    if (unspecified || address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast() ||
        address.isMulticast()) {
        return false;
    }
    // NAT64 (64:ff9b::/96) carries an IPv4 address: judge that one.
    if (bytes[0] == 0x00 && bytes[1] == 0x64 && bytes[2] == 0xff && bytes[3] == 0x9b &&
        std::all_of(bytes.c + 4, bytes.c + 12, [](quint8 b) { return b == 0; })) {
        return isPublicV4(v4(bytes[12], bytes[13], bytes[14], bytes[15]));
    }
    // Documentation (2001:db8::/32).
    return !(bytes[0] == 0x20 && bytes[1] == 0x01 && bytes[2] == 0x0d && bytes[3] == 0xb8);
}

// Only text before the first "<body" is searched, and with no "<body" the whole text is used.
LinkPreviewFetcher::Page LinkPreviewFetcher::parseHtml(const QByteArray &html, const QUrl &base) {
    const QString text = QString::fromUtf8(html);
    const qsizetype bodyAt = text.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    const QString head = bodyAt < 0 ? text : text.left(bodyAt);
    Page page;
    page.title = metaContent(head, QStringLiteral("og:title"));
    if (page.title.isEmpty()) {
        static const QRegularExpression title(QStringLiteral("<title[^>]*>([\\s\\S]*?)</title>"),
                                              QRegularExpression::CaseInsensitiveOption);
        page.title = decodeEntities(title.match(head).captured(1));
    }
    page.description = metaContent(head, QStringLiteral("og:description"));
    if (page.description.isEmpty()) {
        page.description = metaContent(head, QStringLiteral("description"));
    }
    page.title.truncate(300);
    page.description.truncate(600);
    const QString image = metaContent(head, QStringLiteral("og:image"));
    if (!image.isEmpty()) {
        // A relative image path resolves against base, which fetch passes as the page's final URL
        // after redirects.
        page.imageUrl = base.resolved(QUrl(image));
    }
    return page;
}

QCoro::Task<std::optional<LinkPreviewFetcher::Body>> LinkPreviewFetcher::get(QUrl url, qint64 maxBytes,
                                                                             bool prefixWillDo,
                                                                             Clock::time_point deadline) {
    // hop runs from 0 to maxRedirects inclusive, so the default of 5 allows six requests: the
    // first and five redirects.
    for (int hop = 0; hop <= policy_.maxRedirects; ++hop) {
        const QString scheme = url.scheme().toLower();
        // This is checked again on every hop, so a redirect to another scheme or to a host-less
        // URL ends the fetch.
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
            co_return std::nullopt;
        }
        // Every hop shares the caller's deadline; the time left bounds both the lookup and the
        // transfer.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            co_return std::nullopt;
        }
        // Resolve, check every address, then connect to the first checked one.
        QHostAddress address;
        // setAddress succeeds only for an address literal, which needs no lookup.
        if (!address.setAddress(url.host())) {
            // The lookup's context object goes with every way out, which cancels a late answer.
            auto *lookup = new QObject(this);
            // The result lives in a shared_ptr that the callback holds a copy of, and the loop
            // polls it every 10 ms until it is filled or the deadline passes.
            const auto resolved = std::make_shared<std::optional<QHostInfo>>();
            QHostInfo::lookupHost(url.host(), lookup, [resolved](const QHostInfo &info) { *resolved = info; });
            const auto step = std::chrono::milliseconds(10);
            while (!*resolved && Clock::now() < deadline) {
                co_await QCoro::sleepFor(step);
            }
            delete lookup;
            const std::optional<QHostInfo> info = *resolved;
            if (!info || info->error() != QHostInfo::NoError || info->addresses().isEmpty()) {
                co_return std::nullopt;
            }
            // One disallowed address refuses the whole host instead of being skipped, so a name
            // that mixes public and private addresses is never fetched.
            for (const QHostAddress &candidate : info->addresses()) {
                if (!isAllowedAddress(candidate, policy_)) {
                    co_return std::nullopt;
                }
            }
            address = info->addresses().first();
        } else if (!isAllowedAddress(address, policy_)) {
            co_return std::nullopt;
        }

        QUrl pinned = url;
        // The URL's host is replaced by the checked address, while the Host header and the TLS
        // peer name keep the original name, so the server and its certificate are still matched by
        // name.
        pinned.setHost(address.toString());
        QNetworkRequest request(pinned);
        const QString hostHeader = url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
        request.setRawHeader("Host", hostHeader.toUtf8());
        request.setPeerVerifyName(url.host());
        request.setRawHeader("Accept", "text/html,application/xhtml+xml,image/*;q=0.8");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(int(left.count()));
        ReceivedBody::requestUnencoded(request);
        QNetworkReply *reply = network_->get(request);
        // The transfer time-out restarts with every byte; the deadline holds for a slow drip too.
        QTimer::singleShot(left, reply, [reply] { reply->abort(); });
        QByteArray bytes;
        bool tooLarge = false;
        auto take = [reply, &bytes, &tooLarge, maxBytes] {
            // Reads at most one byte past the cap, so going over is noticed without buffering
            // more. With maxBytes 524288, reaching 524289 bytes sets tooLarge, cuts back to 524288
            // and aborts.
            bytes += reply->read(maxBytes + 1 - bytes.size());
            if (bytes.size() > maxBytes) {
                tooLarge = true;
                bytes.truncate(maxBytes);
                reply->abort();
            }
        };
        connect(reply, &QIODevice::readyRead, reply, take);
        co_await reply;
        if (!tooLarge) {
            take();  // what came after the last readyRead
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        const QByteArray location = reply->rawHeader("Location");
        // whole needs a clean finish, no cap hit, and ReceivedBody finding nothing missing for the
        // bytes read.
        const bool whole = reply->error() == QNetworkReply::NoError && !tooLarge &&
                           ReceivedBody::whyIncomplete(*reply, bytes.size()).isEmpty();
        reply->deleteLater();
        // A 3xx with a Location is followed relative to the current URL; a 3xx without one falls
        // to the status check below and fails.
        if (status >= 300 && status < 400 && !location.isEmpty()) {
            url = url.resolved(QUrl::fromEncoded(location));
            continue;
        }
        // A page read up to the cap still has its head; any other cut body is dropped.
        if (status != 200 || !(whole || (tooLarge && prefixWillDo))) {
            co_return std::nullopt;
        }
        co_return Body{bytes, url, contentType};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LinkPreviewData>> LinkPreviewFetcher::fetch(QUrl url) {
    const Clock::time_point deadline = Clock::now() + policy_.timeout;
    // The page may be cut at maxPageBytes and still be parsed, since only its head is read; the
    // image below must arrive whole.
    const std::optional<Body> page = co_await get(url, policy_.maxPageBytes, true, deadline);
    if (!page || !page->contentType.contains(QStringLiteral("html"), Qt::CaseInsensitive)) {
        co_return std::nullopt;
    }
    const Page parsed = parseHtml(page->bytes, page->finalUrl);
    LinkPreviewData data;
    data.url = url.toString();
    data.title = parsed.title;
    data.description = parsed.description;
    if (parsed.imageUrl.isValid()) {
        const std::optional<Body> image = co_await get(parsed.imageUrl, policy_.maxImageBytes, false, deadline);
        if (image && image->contentType.startsWith(QStringLiteral("image/"), Qt::CaseInsensitive)) {
            QImage picture;
            if (picture.loadFromData(image->bytes) && !picture.isNull()) {
                // Wider images are scaled down to 480 pixels wide, keeping their aspect ratio.
                data.image = picture.width() > 480 ? picture.scaledToWidth(480, Qt::SmoothTransformation) : picture;
            }
        }
    }
    if (data.isEmpty()) {
        co_return std::nullopt;
    }
    co_return data;
}

LinkPreviewStore::LinkPreviewStore(LinkPreviewFetcher *fetcher, QObject *parent) : QObject(parent), fetcher_(fetcher) {}

const LinkPreviewData *LinkPreviewStore::previewFor(const QString &messageId, const QString &url) {
    const auto it = previews_.constFind(messageId);
    if (it != previews_.cend()) {
        // The pointer points into previews_ and stays valid only until that hash changes, for
        // example when another load finishes.
        return &*it;
    }
    // pending_ stops a second fetch while one runs; with no fetcher nothing starts and nullptr
    // comes back each time.
    if (!pending_.contains(messageId) && fetcher_) {
        pending_.insert(messageId);
        Detached::run(load(messageId, url), QStringLiteral("Link preview"));
    }
    return nullptr;
}

QCoro::Task<void> LinkPreviewStore::load(QString messageId, QString url) {
    QPointer<LinkPreviewStore> self(this);
    std::optional<LinkPreviewData> data;
    if (fetcher_) {
        data = co_await fetcher_->fetch(QUrl(url));
    }
    // The store may be destroyed while the fetch is on its way, and the QPointer shows that before
    // any member is touched.
    if (!self) {
        co_return;
    }
    pending_.remove(messageId);
    // A failure is stored as an empty entry, so previewFor returns it instead of fetching again,
    // but no signal is emitted for it.
    previews_.insert(messageId, data.value_or(LinkPreviewData{}));
    if (data) {
        Q_EMIT previewArrived(messageId);
    }
}
