// Recovery of what a subscription missed while it was away, against the fake
// server's channel history.
#include "client_probe.h"
#include "realtime_fixture.h"

#include "realtime/frame_codec.h"
#include "realtime/proto/client_protocol.pb.h"

#include <QCoro/QCoroTask>

namespace realtime_test {
namespace {

using realtime::SubscriptionState;

QList<QByteArray> numbered(int from, int to) {
    QList<QByteArray> out;
    for (int i = from; i <= to; ++i) {
        out.append(QByteArray::number(i));
    }
    return out;
}

QList<QByteArray> received(const Recorder &recorder) {
    QList<QByteArray> out;
    for (const realtime::Publication &publication : recorder.publications) {
        out.append(publication.data);
    }
    return out;
}

class RecoveryTest : public RealtimeTest {
protected:
    realtime::Subscription *subscribeRecoverable(realtime::Client *client) {
        return subscribe(client, kChannel, channelConfig(kChannelToken, true));
    }
    void publish(int from, int to) {
        for (const QByteArray &data : numbered(from, to)) {
            server.publish(kChannel, data);
        }
    }
    // Closes the server, lets `whileDown` run, and listens again on the same port.
    template <typename WhileDown>
    void restartServer(realtime::Subscription *subscription, WhileDown whileDown) {
        const quint16 port = server.port();
        server.close();
        ASSERT_TRUE(waitUntil([subscription] { return subscription->state() == SubscriptionState::Subscribing; }));
        whileDown();
        ASSERT_TRUE(server.listen(port));
        ASSERT_TRUE(subscribed(subscription));
    }
};

TEST_F(RecoveryTest, MissedPublicationsComeBackInOrderAndOnce) {
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribeRecoverable(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));
    publish(1, 3);
    ASSERT_TRUE(waitUntil([this] { return recorder.publications.size() == 3; }));

    restartServer(subscription, [this] { publish(4, 6); });
    // A push of one the subscriber has already (offset 2) is dropped.
    realtime::wire::Reply stale;
    stale.mutable_push()->set_channel(kChannel.toStdString());
    stale.mutable_push()->mutable_pub()->set_data("2");
    stale.mutable_push()->mutable_pub()->set_offset(2);
    QByteArray frame;
    realtime::frame::append(frame, stale);
    server.sendRawToAll(frame);
    publish(7, 7);

    ASSERT_TRUE(waitUntil([this] { return recorder.publications.size() >= 7; }));
    testing_support::spin(100ms);
    EXPECT_EQ(received(recorder), numbered(1, 7));
    EXPECT_EQ(recorder.publications.constLast().offset, 7u);
    EXPECT_EQ(server.recoveredCount(kChannel), 1);
    EXPECT_EQ(recorder.recoveryFailures, 0);
}

// Where the gap cannot be filled, the subscriber hears it once per gap, and what
// is published after the resubscribe still arrives. A first subscribe has no gap.
TEST_F(RecoveryTest, UnrecoverableGapIsReportedOnce) {
    struct Case {
        const char *name;
        bool recoverable;  // the subscriber asks for recovery
        std::function<void(FakeRealtimeServer &)> setUp;
        std::function<void(FakeRealtimeServer &)> whileDown;
    };
    const auto nothing = [](FakeRealtimeServer &) {};
    const QList<Case> cases = {
        {"the server lost its history (new epoch)", true, nothing,
         [](FakeRealtimeServer &s) { s.resetHistory(kChannel); }},
        {"more was missed than the history keeps", true, [](FakeRealtimeServer &s) { s.setHistorySize(2); },
         [](FakeRealtimeServer &s) {
             for (int i = 0; i < 3; ++i) {
                 s.publish(kChannel, "missed");
             }
         }},
        {"the channel keeps no history", true, [](FakeRealtimeServer &s) { s.setHistorySize(0); }, nothing},
        {"the subscriber did not ask for recovery", false, nothing, nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setHistorySize(100);
        server.resetHistory(kChannel);
        c.setUp(server);
        recorder = Recorder{};
        realtime::Client *client = makeClient();
        realtime::Subscription *subscription = subscribe(client, kChannel, channelConfig(kChannelToken, c.recoverable));
        client->connect();
        ASSERT_TRUE(subscribed(subscription));
        EXPECT_EQ(recorder.recoveryFailures, 0);

        restartServer(subscription, [&] { c.whileDown(server); });
        ASSERT_TRUE(waitUntil([this] { return recorder.recoveryFailures > 0; }));
        server.publish(kChannel, "after");
        ASSERT_TRUE(waitUntil([this] { return !recorder.publications.isEmpty(); }));
        EXPECT_EQ(recorder.publications.constLast().data, QByteArray("after"));
        EXPECT_EQ(recorder.recoveryFailures, 1);
        client->disconnect();
    }
}

TEST_F(RecoveryTest, NothingIsLostWhileTheServerRestartsRepeatedlyDuringPublishing) {
    server.setHistorySize(1000);
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribeRecoverable(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));

    const quint16 port = server.port();
    int next = 1;
    for (int restart = 0; restart < 20; ++restart) {
        publish(next, next + 4);
        next += 5;
        testing_support::spin(std::chrono::milliseconds(restart % 4 * 40));
        server.close();
        publish(next, next + 4);  // while the client is away
        next += 5;
        ASSERT_TRUE(server.listen(port));
        testing_support::spin(std::chrono::milliseconds(restart % 3 * 50));
    }
    const int total = next - 1;
    ASSERT_TRUE(waitUntil([&] { return recorder.publications.size() >= total; }, 30s))
        << recorder.publications.size() << " of " << total;
    testing_support::spin(100ms);
    EXPECT_EQ(received(recorder), numbered(1, total));
    EXPECT_EQ(recorder.recoveryFailures, 0);
}

TEST_F(RecoveryTest, ChannelTokenRefreshComesAheadOfExpiryEvenForLongLives) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        const char *channel;
        seconds ttl;
        milliseconds earliest;
        milliseconds latest;
    };
    constexpr seconds kDay = std::chrono::hours(24);
    const QList<Case> cases = {
        {"chat:hour", 3600s, 3530s, 3540s},
        {"chat:month", 30 * kDay, 30 * kDay - 70s, 30 * kDay - 60s},
        {"chat:wrap", 4294968s, 4294968s - 70s, 4294968s - 60s},
    };
    realtime::Client *client = makeClient();
    client->connect();
    QList<realtime::Subscription *> subscriptions;
    for (const Case &c : cases) {
        const QString channel = QString::fromLatin1(c.channel);
        server.addChannelToken(channel, kChannelToken, c.ttl);
        auto config = channelConfig();
        config.getToken = [](const QString &) -> QCoro::Task<QString> { co_return kChannelToken; };
        subscriptions.append(subscribe(client, channel, config));
        ASSERT_TRUE(subscribed(subscriptions.constLast()));
    }
    testing_support::spin(1s);  // longer than any wrapped-around wait
    EXPECT_EQ(server.subRefreshCount(), 0);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].channel);
        const milliseconds due = realtime::ClientProbe::refreshDue(*subscriptions[i]);
        EXPECT_GE(due, cases[i].earliest);
        EXPECT_LE(due, cases[i].latest);
    }
}

}  // namespace
}  // namespace realtime_test
