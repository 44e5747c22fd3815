// What the HTTP client reads of a reply: bounded in size and in time, and a body that
// does not decompress is a failure, never an empty success.

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "backend_fixture.h"
#include "data/api/api_error_reporting.h"

namespace {

// A server that answers every request with the bytes a script writes on the socket.
class ScriptedHttpServer : public QObject {
public:
    using Script = std::function<void(QTcpSocket *socket)>;

    explicit ScriptedHttpServer(Script script) : script_(std::move(script)) {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    buffered_ += socket->readAll();
                    if (buffered_.contains("\r\n\r\n")) {
                        buffered_.clear();
                        script_(socket);
                    }
                });
            }
        });
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/public").arg(server_.serverPort()); }

private:
    Script script_;
    QTcpServer server_;
    QByteArray buffered_;
};

const ApiException *failureWithResponse(const std::exception_ptr &error) {
    const ApiException *api = asApiException(error);
    if (api == nullptr) {
        ADD_FAILURE() << "no API exception: " << describeError(error).toStdString();
        return nullptr;
    }
    EXPECT_EQ(dynamic_cast<const NetworkException *>(api), nullptr) << api->describe().toStdString();
    EXPECT_EQ(dynamic_cast<const RequestTimeoutException *>(api), nullptr) << api->describe().toStdString();
    EXPECT_TRUE(api->response().has_value());
    return api;
}

struct OversizeCase {
    const char *name;
    ScriptedHttpServer::Script script;
};

class OversizeReplyTest : public BackendTest, public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(OversizeReplyTest, ReplyLargerThanTheCapIsStoppedWithAClearError) {
    signIn();
    ScriptedHttpServer server(GetParam().script);
    ASSERT_TRUE(server.listen());
    client->updateBaseUrl(server.baseUrl());
    client->setMaxReplyBytes(64 * 1024);

    const std::exception_ptr error = failureOf(repository->getClient());
    const ApiException *api = failureWithResponse(error);
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(api->describe().contains(QStringLiteral("larger than 65536 bytes"))) << api->describe().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OversizeReplyTest,
    ::testing::Values(
        // 100 MB announced and never sent: the client must not wait to read it.
        OversizeCase{"announced",
                     [](QTcpSocket *socket) {
                         socket->write(
                             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             "Content-Length: 100000000\r\n\r\n{");
                     }},
        // No length given: the body grows until the cap strikes.
        OversizeCase{"unannounced",
                     [](QTcpSocket *socket) {
                         socket->write(
                             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                         socket->write("{\"data\": \"" + QByteArray(1024 * 1024, 'x') + "\"}");
                         socket->disconnectFromHost();
                     }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackendTest, ReplyThatDripsIsCutAtTheTimeOut) {
    signIn();
    client->setTimeout(std::chrono::milliseconds(400));
    // Every byte comes well within the time-out, but the whole reply would take 4 s.
    ScriptedHttpServer server([](QTcpSocket *socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 80\r\n\r\n");
        auto *drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        drip->start(50);
    });
    ASSERT_TRUE(server.listen());
    client->updateBaseUrl(server.baseUrl());

    // Waited out, the reply would end as 80 spaces, which no decoding takes for a time-out.
    const std::exception_ptr error = failureOf(repository->getClient());
    const auto *timeout = dynamic_cast<const RequestTimeoutException *>(asApiException(error));
    ASSERT_NE(timeout, nullptr) << describeError(error).toStdString();
    EXPECT_EQ(userMessageForApiError(error, QStringLiteral("fallback")), ApiErrorText::timeout);
}

struct EncodingCase {
    const char *name;
    QByteArray encoding;
    QByteArray body;
};

class UndecodableReplyTest : public BackendTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(UndecodableReplyTest, CompressedReplyThatDoesNotDecompressIsAFailure) {
    signIn();
    const EncodingCase &c = GetParam();
    backend.scriptReply(QStringLiteral("/getClient"),
                        FakeReply{200, "application/json", c.body, {{"Content-Encoding", c.encoding}}});
    const std::exception_ptr error = failureOf(repository->getClient());
    const ApiException *api = failureWithResponse(error);
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(api->describe().contains(QStringLiteral("could not be decoded"))) << api->describe().toStdString();
    EXPECT_EQ(userMessageForApiError(error, QStringLiteral("Could not load")), QStringLiteral("Could not load"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, UndecodableReplyTest,
                         ::testing::Values(EncodingCase{"gzip", "gzip", "{\"data\": {} } is not gzip"},
                                           EncodingCase{"deflate", "deflate", "not deflate either"},
                                           EncodingCase{"brotli", "br", "nor brotli"}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
