// A request still out when its owner closes ends as a quiet cancel: its awaiter always
// resumes, whether the reply is cancelled or goes away with its network manager.

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "backend_fixture.h"
#include "data/api/api_error_reporting.h"
#include "data/api/http_transport.h"

namespace {

using testing_support::waitUntil;

// Takes requests and never answers them.
class SilentHttpServer : public QObject {
public:
    SilentHttpServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { received_ += socket->readAll(); });
            }
        });
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/public").arg(server_.serverPort()); }
    qsizetype requests() const { return received_.count("\r\n\r\n"); }

private:
    QTcpServer server_;
    QByteArray received_;
};

struct Outcome {
    bool done = false;
    std::exception_ptr error;
};

// Runs the task on its own, recording how it ended, so a test can close its owner meanwhile.
template <typename T>
QCoro::Task<void> watch(QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

void expectQuietCancel(const Outcome &outcome) {
    ASSERT_TRUE(outcome.done) << "the awaiter was never resumed";
    const ApiException *api = asApiException(outcome.error);
    ASSERT_NE(api, nullptr) << describeError(outcome.error).toStdString();
    EXPECT_EQ(api->kind(), ApiErrorKind::cancel) << api->describe().toStdString();
    EXPECT_TRUE(isCancelledApiError(outcome.error));
    EXPECT_FALSE(isUserNotifiableTransportError(outcome.error));
}

struct TransportCloseCase {
    const char *name;
    bool destroyManager;  // else the manager cancels what it has out
};

void PrintTo(const TransportCloseCase &row, std::ostream *out) {
    *out << row.name;
}

class TransportCloseTest : public ::testing::TestWithParam<TransportCloseCase> {};

TEST_P(TransportCloseTest, ARequestOutWhenItsManagerClosesFailsAsCancelled) {
    SilentHttpServer server;
    ASSERT_TRUE(server.listen());
    QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager();
    ApiRequest request = ApiRequest::get(QStringLiteral("/getClient"));
    request.baseUrl = server.baseUrl();
    auto outcome = std::make_shared<Outcome>();
    watch(HttpTransport::perform(*manager, request, {}), outcome);
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 1; }));

    if (GetParam().destroyManager) {
        delete manager.data();
    } else {
        HttpTransport::cancelPending(*manager);
    }
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, std::chrono::seconds(5)));
    expectQuietCancel(*outcome);
    delete manager.data();
}

INSTANTIATE_TEST_SUITE_P(Closes, TransportCloseTest,
                         ::testing::Values(TransportCloseCase{"manager_destroyed", true},
                                           TransportCloseCase{"pending_cancelled", false}),
                         [](const auto &row) { return std::string(row.param.name); });

class ClientCloseTest : public BackendTest {};

TEST_F(ClientCloseTest, TheClientGoingAwayOrCancellingEndsItsRequestsAsCancelled) {
    signIn();
    SilentHttpServer server;
    ASSERT_TRUE(server.listen());
    client->updateBaseUrl(server.baseUrl());

    auto cancelled = std::make_shared<Outcome>();
    watch(repository->getClient(), cancelled);
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 1; }));
    client->cancelPending();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }, std::chrono::seconds(5)));
    expectQuietCancel(*cancelled);

    // The client still serves new requests after a cancel; going away ends them too.
    auto closed = std::make_shared<Outcome>();
    watch(repository->getClient(), closed);
    ASSERT_TRUE(waitUntil([&] { return server.requests() == 2; }));
    repository.reset();
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return closed->done; }, std::chrono::seconds(5)));
    expectQuietCancel(*closed);
}

TEST(CancelledRequest, TellsTheUserNothing) {
    struct Notifier {
        int posted = 0;
        void notify(const QString &, const QString &) { ++posted; }
    } notifier;
    const auto error = std::make_exception_ptr(
        ApiException(ApiRequest::get(QStringLiteral("/getClient")), std::nullopt, ApiErrorKind::cancel));
    notifyApiError(notifier, error, QStringLiteral("Load failed"));
    EXPECT_EQ(notifier.posted, 0);
}

}  // namespace
