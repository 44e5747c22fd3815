// Link previews: what is fetched, from where, and how much.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "blocs/chat/link_preview.h"
#include "event_loop.h"
#include "mini_http_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;

// One row of the address table: the literal address, whether the policy allows loopback, and the
// verdict expected; name becomes the test's suffix, so each must be unique and a valid identifier.
struct AddressCase {
    const char *name;
    const char *address;
    bool allowLoopback;
    bool allowed;
};

class AddressPolicy : public ::testing::TestWithParam<AddressCase> {};

// Each case starts from a default policy and changes only allowLoopback, so every other refusal
// applies as it would in a normal run.
TEST_P(AddressPolicy, admitsOnlyPublicAddresses) {
    LinkPreviewPolicy policy;
    policy.allowLoopback = GetParam().allowLoopback;
    EXPECT_EQ(LinkPreviewFetcher::isAllowedAddress(QHostAddress(QString::fromLatin1(GetParam().address)), policy),
              GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Preview, AddressPolicy,
    ::testing::Values(
        AddressCase{"public_v4", "93.184.216.34", false, true},
        AddressCase{"public_v6", "2606:2800:220:1::1", false, true},
        AddressCase{"loopback_v4", "127.0.0.1", false, false},
        AddressCase{"loopback_v4_elsewhere_in_8", "127.1.2.3", false, false},
        AddressCase{"loopback_v6", "::1", false, false},
        AddressCase{"loopback_allowed_by_setting", "127.0.0.1", true, true},
        AddressCase{"private_still_refused_with_loopback_allowed", "10.1.2.3", true, false},
        AddressCase{"private_172", "172.16.5.4", false, false}, AddressCase{"private_192", "192.168.1.1", false, false},
        AddressCase{"shared_100_64", "100.64.0.1", false, false},
        AddressCase{"link_local_v4", "169.254.169.254", false, false},
        AddressCase{"link_local_v6", "fe80::1", false, false}, AddressCase{"unique_local_v6", "fd00::1", false, false},
        AddressCase{"mapped_private_v4", "::ffff:10.0.0.1", false, false},
        AddressCase{"nat64_private_v4", "64:ff9b::a00:1", false, false},
        AddressCase{"unspecified", "0.0.0.0", false, false}, AddressCase{"unspecified_v6", "::", false, false},
        AddressCase{"multicast", "224.0.0.251", false, false},
        AddressCase{"broadcast", "255.255.255.255", false, false}),
    [](const ::testing::TestParamInfo<AddressCase> &param) { return std::string(param.param.name); });

// Encodes an 8 by 4 red picture as PNG in memory. The page test checks that size, and the cap test
// sets the image limit one byte below this encoding's length.
QByteArray pngBytes() {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A loopback web server with a few pages.
class LinkPreviewTest : public ::testing::Test {
protected:
    // The handler records each request's path and Host header before answering, so tests can tell
    // which requests reached the server and which were refused first.
    void SetUp() override {
        server = std::make_unique<MiniHttpServer>([this](const HttpRequest &request, HttpResponder responder) {
            paths << request.path();
            hosts << request.header("Host");
            const QByteArray path = request.path();
            // The page has a fallback title, escaped entities, a relative og:image, a script and a
            // body, so the test can check what is kept and what is dropped.
            if (path == "/page") {
                responder.respond(200, "text/html; charset=utf-8",
                                  "<html><head><title>Fallback</title>"
                                  "<meta property=\"og:title\" content=\"Tom &amp; Jerry\">"
                                  "<meta content='A &lt;b&gt;cat&lt;/b&gt; story' name='description'>"
                                  "<meta property=\"og:image\" content=\"/img.png\">"
                                  "<script>alert(1)</script></head><body>secret body</body></html>");
            } else if (path == "/img.png") {
                responder.respond(200, "image/png", pngBytes());
            } else if (path == "/to-private") {
                // Redirects to a private address that is never contacted if the fetcher checks
                // each hop.
                responder.respond(302, "text/plain", "", {{"Location", "http://10.255.255.1/x"}});
            } else if (path == "/to-page") {
                responder.respond(301, "text/plain", "", {{"Location", "/page"}});
            } else if (path == "/loop") {
                // Redirects to itself, so only the redirect limit ends the chain.
                responder.respond(302, "text/plain", "", {{"Location", "/loop"}});
            } else if (path == "/huge") {
                // A title followed by 4 MiB of filler, so a read cap still finds the title in the
                // first bytes.
                responder.respond(200, "text/html", "<title>Big</title>" + QByteArray(4 * 1024 * 1024, 'x'));
            } else if (path == "/stall") {
                // The responder is kept but never answered, so the request stays open until the
                // fetcher's timeout.
                stalled.append(responder);  // never answered
            } else if (path == "/text") {
                responder.respond(200, "text/plain", "<title>Not a page</title>");
            } else {
                responder.respond(404, "text/plain", "no");
            }
        });
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost));
        base = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    }

    // A path starting with '/' is made absolute against the server's base; anything else is
    // fetched as written. Each call uses a new fetcher and waits at most ten seconds for its
    // result.
    std::optional<LinkPreviewData> fetch(const QString &path, LinkPreviewPolicy policy) {
        LinkPreviewFetcher fetcher(policy);
        return await(fetcher.fetch(QUrl(path.startsWith(u'/') ? base + path : path)), 10s);
    }

    static LinkPreviewPolicy loopbackAllowed() {
        LinkPreviewPolicy policy;
        policy.allowLoopback = true;
        return policy;
    }

    std::unique_ptr<MiniHttpServer> server;
    QString base;
    QList<QByteArray> paths;
    QList<QByteArray> hosts;
    // Holds the /stall responders until teardown, so their connections are not answered during the
    // test.
    QList<HttpResponder> stalled;
};

// og:title wins over <title>, entities are decoded, and decoded markup stays literal text; the
// relative image path is resolved against the page.
TEST_F(LinkPreviewTest, keepsOnlyTitleDescriptionAndImageOfAPage) {
    const std::optional<LinkPreviewData> data = fetch(QStringLiteral("/page"), loopbackAllowed());
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->title, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(data->description, QStringLiteral("A <b>cat</b> story")) << "markup in a page's text stays text";
    EXPECT_EQ(data->image.size(), QSize(8, 4));
    EXPECT_EQ(data->url, base + QStringLiteral("/page"));
    EXPECT_EQ(hosts.first(), QStringLiteral("127.0.0.1:%1").arg(server->port()).toLatin1())
        << "the request names the host it was meant for";
}

TEST_F(LinkPreviewTest, refusesLoopbackInANormalRunWithoutSendingARequest) {
    EXPECT_FALSE(fetch(QStringLiteral("/page"), LinkPreviewPolicy{}).has_value());
    EXPECT_FALSE(fetch(QStringLiteral("http://localhost:%1/page").arg(server->port()), LinkPreviewPolicy{}).has_value())
        << "a host name is judged by the addresses it resolves to";
    EXPECT_TRUE(paths.isEmpty());
}

// Only /to-private is recorded, so the redirect target was refused before it was requested; a
// relative 301 to /page is followed normally.
TEST_F(LinkPreviewTest, checksEveryRedirectAndStopsAtTheLimit) {
    EXPECT_FALSE(fetch(QStringLiteral("/to-private"), loopbackAllowed()).has_value());
    EXPECT_EQ(paths, QList<QByteArray>{"/to-private"}) << "the private address was never asked";

    paths.clear();
    const std::optional<LinkPreviewData> followed = fetch(QStringLiteral("/to-page"), loopbackAllowed());
    ASSERT_TRUE(followed.has_value());
    EXPECT_EQ(followed->title, QStringLiteral("Tom & Jerry"));

    paths.clear();
    LinkPreviewPolicy policy = loopbackAllowed();
    policy.maxRedirects = 3;
    EXPECT_FALSE(fetch(QStringLiteral("/loop"), policy).has_value());
    // With maxRedirects 3, /loop is requested once plus three times through redirects, so four
    // paths, and the fetch then fails.
    EXPECT_EQ(paths.size(), 4);
}

TEST_F(LinkPreviewTest, refusesOtherSchemesAndOtherContent) {
    // file, ftp and javascript schemes and an http URL with no host are all refused; text/plain is
    // refused even though it contains a title. At most one path, /text, reaches the server.
    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", "http://"}) {
        EXPECT_FALSE(fetch(QString::fromLatin1(url), loopbackAllowed()).has_value()) << url;
    }
    EXPECT_FALSE(fetch(QStringLiteral("/text"), loopbackAllowed()).has_value()) << "not an HTML page";
    EXPECT_TRUE(paths.size() <= 1);
}

// A 4096-byte cap still yields a result because the title sits at the start of the page.
TEST_F(LinkPreviewTest, readsNoMoreThanTheCapAndGivesUpAtTheTimeOut) {
    LinkPreviewPolicy policy = loopbackAllowed();
    policy.maxPageBytes = 4096;
    const std::optional<LinkPreviewData> big = fetch(QStringLiteral("/huge"), policy);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->title, QStringLiteral("Big"));

    // A page's head is what counts; an image's first part would show a cut picture.
    policy.maxImageBytes = pngBytes().size() - 1;
    // With the image one byte over its cap, the preview is kept but its image is left null.
    const std::optional<LinkPreviewData> imageTooLarge = fetch(QStringLiteral("/page"), policy);
    ASSERT_TRUE(imageTooLarge.has_value());
    EXPECT_TRUE(imageTooLarge->image.isNull());

    // A 300 ms timeout must end the stalled fetch well within five seconds.
    policy.timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetch(QStringLiteral("/stall"), policy).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// Two lookups for message 7 before the fetch arrives both return null, yet the server sees /page
// once and previewArrived fires once; afterwards the same lookup returns the stored data.
TEST_F(LinkPreviewTest, aStoreFetchesEachMessagesPreviewOnce) {
    LinkPreviewFetcher fetcher(loopbackAllowed());
    LinkPreviewStore store(&fetcher);
    int arrived = 0;
    QObject::connect(&store, &LinkPreviewStore::previewArrived, &store, [&](const QString &) { ++arrived; });
    EXPECT_EQ(store.previewFor(QStringLiteral("7"), base + QStringLiteral("/page")), nullptr);
    EXPECT_EQ(store.previewFor(QStringLiteral("7"), base + QStringLiteral("/page")), nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return arrived == 1; }));
    const LinkPreviewData *data = store.previewFor(QStringLiteral("7"), base + QStringLiteral("/page"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->title, QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(paths.count("/page"), 1);
}

}  // namespace
