#include <gtest/gtest.h>

#include <QSignalSpy>

#include "fake_janus_gateway.h"
#include "manual_scheduler.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "test_util.h"

using namespace relvane;
using namespace relvane::testing;
using namespace std::chrono_literals;

namespace {

struct TransportFixture : ::testing::Test {
    FakeJanusGateway gateway;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<WebSocketJanusTransport> transport;

    void makeTransport(const QString &url, Millis timeout = 60s) {
        transport =
            std::make_unique<WebSocketJanusTransport>(QUrl(url), timeout, WebSocketJanusTransport::Options{}, clock);
    }
    void connectAndWait() {
        makeTransport(gateway.url());
        transport->connect();
        ASSERT_TRUE(waitFor([&] { return transport->isOpen(); }));
    }
    QJsonObject message(const char *janus) { return {{QStringLiteral("janus"), QLatin1String(janus)}}; }
};

TEST_F(TransportFixture, RepliesReachTheirRequestsInAnyOrder) {
    QList<std::pair<QJsonObject, FakeJanusGateway::Reply>> held;
    gateway.setHandler([&](const QJsonObject &r, const FakeJanusGateway::Reply &reply) { held.append({r, reply}); });
    connectAndWait();
    EXPECT_EQ(gateway.lastSubprotocol(), QStringLiteral("janus-protocol"));

    QJsonObject first = message("attach");
    first.insert(QStringLiteral("transaction"), QStringLiteral("caller-chosen"));
    auto a = start(transport->send(first));
    auto b = start(transport->send(message("message"), 77));
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));

    // The transport owns the transaction and the session and handle members.
    EXPECT_NE(held[0].first.value(QStringLiteral("transaction")).toString(), QStringLiteral("caller-chosen"));
    EXPECT_TRUE(held[0].first.value(QStringLiteral("session_id")).isNull());
    EXPECT_FALSE(held[0].first.contains(QStringLiteral("handle_id")));
    EXPECT_EQ(held[1].first.value(QStringLiteral("handle_id")).toInteger(), 77);

    for (int i : {1, 0}) {
        held[i].second({{QStringLiteral("janus"), QStringLiteral("success")},
                        {QStringLiteral("transaction"), held[i].first.value(QStringLiteral("transaction"))},
                        {QStringLiteral("which"), i}});
    }
    ASSERT_TRUE(waitFor([&] { return a->done && b->done; }));
    EXPECT_EQ(a->value->value(QStringLiteral("which")).toInt(), 0);
    EXPECT_EQ(b->value->value(QStringLiteral("which")).toInt(), 1);
    EXPECT_EQ(transport->pendingCount(), 0);
}

TEST_F(TransportFixture, FramesWrittenBeforeTheHandshakeAreSentOnceItCompletes) {
    makeTransport(gateway.url());
    transport->setSessionId(42);
    transport->connect();
    ASSERT_FALSE(transport->isOpen());
    auto reply = start(transport->send(message("keepalive")));
    ASSERT_TRUE(waitFor([&] { return reply->done; }));
    ASSERT_TRUE(reply->value) << reply->errorText().toStdString();
    EXPECT_EQ(reply->value->value(QStringLiteral("janus")).toString(), QStringLiteral("ack"));
    EXPECT_EQ(gateway.requestsOf(QStringLiteral("keepalive")).first().value(QStringLiteral("session_id")).toInteger(),
              42);
}

TEST_F(TransportFixture, SendWhileNotConnectedFails) {
    makeTransport(gateway.url());
    auto reply = start(transport->send(message("create")));
    ASSERT_TRUE(reply->done);
    EXPECT_EQ(reply->errorText(), QStringLiteral("WebSocket is not connected"));
}

struct RetryCase {
    const char *janus;
    int attempts;
    const char *error;
};

// Test names and failures show the request, not the row's bytes.
void PrintTo(const RetryCase &c, std::ostream *os) {
    *os << c.janus;
}

class RetryTest : public TransportFixture, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, OnlyIdempotentRequestsAreSentAgainUnderANewTransaction) {
    const RetryCase c = GetParam();
    gateway.setHandler([](const QJsonObject &, const FakeJanusGateway::Reply &) {});  // a silent gateway
    connectAndWait();
    auto reply = start(transport->send(message(c.janus)));
    for (int attempt = 1; attempt <= c.attempts; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QLatin1String(c.janus)).size() == attempt; }));
        EXPECT_FALSE(reply->done);
        clock->advance(60s);
    }
    ASSERT_TRUE(waitFor([&] { return reply->done; }));
    EXPECT_EQ(reply->errorText(), QLatin1String(c.error));
    const auto sent = gateway.requestsOf(QLatin1String(c.janus));
    EXPECT_EQ(sent.size(), c.attempts);
    QSet<QString> transactions;
    for (const auto &r : sent) {
        transactions.insert(r.value(QStringLiteral("transaction")).toString());
    }
    EXPECT_EQ(transactions.size(), c.attempts);
}

INSTANTIATE_TEST_SUITE_P(Requests, RetryTest,
                         ::testing::Values(RetryCase{"keepalive", 3, "Janus transaction timed out after 3 attempts"},
                                           RetryCase{"trickle", 3, "Janus transaction timed out after 3 attempts"},
                                           RetryCase{"create", 1, "Janus transaction timed out after 1 attempt"},
                                           RetryCase{"attach", 1, "Janus transaction timed out after 1 attempt"},
                                           RetryCase{"message", 1, "Janus transaction timed out after 1 attempt"}),
                         [](const ::testing::TestParamInfo<RetryCase> &param) {
                             return std::string(param.param.janus);
                         });

TEST_F(TransportFixture, AReplyToAnAttemptThatTimedOutIsIgnored) {
    QList<std::pair<QJsonObject, FakeJanusGateway::Reply>> held;
    gateway.setHandler([&](const QJsonObject &r, const FakeJanusGateway::Reply &reply) {
        if (r.value(QStringLiteral("janus")).toString() == QLatin1String("keepalive")) {
            held.append({r, reply});
        }
    });
    connectAndWait();
    auto reply = start(transport->send(message("keepalive")));
    ASSERT_TRUE(waitFor([&] { return held.size() == 1; }));
    clock->advance(60s);
    ASSERT_TRUE(waitFor([&] { return held.size() == 2; }));
    held[0].second({{QStringLiteral("janus"), QStringLiteral("ack")},
                    {QStringLiteral("transaction"), held[0].first.value(QStringLiteral("transaction"))},
                    {QStringLiteral("attempt"), 1}});
    held[1].second({{QStringLiteral("janus"), QStringLiteral("ack")},
                    {QStringLiteral("transaction"), held[1].first.value(QStringLiteral("transaction"))},
                    {QStringLiteral("attempt"), 2}});
    ASSERT_TRUE(waitFor([&] { return reply->done; }));
    ASSERT_TRUE(reply->value);
    EXPECT_EQ(reply->value->value(QStringLiteral("attempt")).toInt(), 2);
}

TEST_F(TransportFixture, PendingRequestsFailWhenTheConnectionDropsAndAtDispose) {
    gateway.setHandler([](const QJsonObject &, const FakeJanusGateway::Reply &) {});
    connectAndWait();
    auto dropped = start(transport->send(message("attach")));
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("attach")).size() == 1; }));
    gateway.dropClients();
    ASSERT_TRUE(waitFor([&] { return dropped->done; }));
    EXPECT_EQ(dropped->errorText(), QStringLiteral("WebSocket connection lost"));

    clock->advance(2s);  // the first reconnect
    ASSERT_TRUE(waitFor([&] { return transport->isOpen(); }));
    auto disposed = start(transport->send(message("message")));
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("message")).size() == 1; }));
    transport->dispose();
    ASSERT_TRUE(disposed->done);
    EXPECT_EQ(disposed->errorText(), QStringLiteral("Janus transport disposed"));
    ASSERT_TRUE(waitFor([&] { return gateway.openClients() == 0; }));
    clock->advance(60s);
    EXPECT_EQ(gateway.connectionCount(), 2);  // no reconnect after dispose
}

TEST_F(TransportFixture, AnAddressThatCannotBeOpenedIsRetriedFiveTimesWithGrowingWaits) {
    makeTransport(QStringLiteral("not a gateway address"));
    QSignalSpy gaveUp(transport.get(), &JanusTransport::reconnectGaveUp);
    transport->connect();
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_EQ(transport->reconnectAttempts(), attempt);
        ASSERT_EQ(clock->nextDelay(), Millis(2000 * attempt));
        clock->advance(Millis(2000 * attempt));
    }
    EXPECT_EQ(gaveUp.count(), 1);
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_FALSE(transport->isConnected());
}

TEST_F(TransportFixture, TheAttemptCountResetsOnlyAfterAConnectionReallyOpened) {
    connectAndWait();
    QSignalSpy reconnected(transport.get(), &JanusTransport::reconnected);
    gateway.stopListening();
    gateway.dropClients();
    ASSERT_TRUE(waitFor([&] { return transport->reconnectAttempts() == 1; }));
    clock->advance(2s);  // refused: counts on
    ASSERT_TRUE(waitFor([&] { return transport->reconnectAttempts() == 2; }));
    EXPECT_EQ(clock->nextDelay(), Millis(4000));
    ASSERT_TRUE(gateway.listen());
    clock->advance(4s);
    ASSERT_TRUE(waitFor([&] { return reconnected.count() == 1; }));
    EXPECT_EQ(transport->reconnectAttempts(), 0);
}

TEST_F(TransportFixture, HeartbeatPingsEveryTenSecondsOnlyWhileConnected) {
    connectAndWait();
    clock->advance(10s);
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("ping")).size() == 1; }));
    const QJsonObject ping = gateway.requestsOf(QStringLiteral("ping")).first();
    EXPECT_FALSE(ping.contains(QStringLiteral("session_id")));
    EXPECT_EQ(ping.value(QStringLiteral("transaction")).toString().size(), 36);
    clock->advance(10s);
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("ping")).size() == 2; }));

    gateway.stopListening();
    gateway.dropClients();
    ASSERT_TRUE(waitFor([&] { return !transport->isConnected(); }));
    clock->advance(1s);
    clock->advance(1s);  // still waiting to reconnect: no pings
    QCoreApplication::processEvents();
    EXPECT_EQ(gateway.requestsOf(QStringLiteral("ping")).size(), 2);
}

}  // namespace
