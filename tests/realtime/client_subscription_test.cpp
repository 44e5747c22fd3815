// Channel subscriptions of the real-time client against the fake server.
#include "realtime_fixture.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QTimer>

namespace realtime_test {
namespace {

using realtime::SubscriptionState;
namespace DisconnectCode = realtime::DisconnectCode;

TEST_F(RealtimeTest, DeliversPublicationsJoinsAndLeaves) {
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));
    EXPECT_EQ(server.subscribers(kChannel), QStringList{client->clientId()});

    server.publish(kChannel, R"({"event":"message_sent","eventData":{"content":"héllo"}})");
    const realtime::ClientInfo agent{
        QStringLiteral("7"), QStringLiteral("agent-conn"), R"({"userId":7,"type":"agent","username":"Bob"})", {}};
    server.join(kChannel, agent);
    server.leave(kChannel, agent);
    server.publish(QStringLiteral("chat:other"), "{}");  // not ours: never delivered

    ASSERT_TRUE(waitUntil([this] { return !recorder.leaves.isEmpty(); }));
    ASSERT_EQ(recorder.publications.size(), 1);
    const auto event = recorder.publications.first().json();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->value(QStringLiteral("eventData")).toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("héllo"));

    // Our own join comes first, then the agent's.
    ASSERT_EQ(recorder.joins.size(), 2);
    EXPECT_EQ(recorder.joins[0].client, client->clientId());
    EXPECT_EQ(recorder.joins[1].user, QStringLiteral("7"));
    const auto connInfo = recorder.joins[1].connInfoJson();
    ASSERT_TRUE(connInfo.has_value());
    EXPECT_EQ(connInfo->value(QStringLiteral("type")).toString(), QStringLiteral("agent"));
    EXPECT_EQ(connInfo->value(QStringLiteral("userId")).toInt(), 7);
    EXPECT_EQ(recorder.leaves.first().client, QStringLiteral("agent-conn"));
}

TEST_F(RealtimeTest, SeveralPublicationsInOneFrameArriveInOrder) {
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));

    QList<QByteArray> batch;
    for (int i = 0; i < 50; ++i) {
        batch.append(QByteArray::number(i));
    }
    server.publishBatch(kChannel, batch);
    ASSERT_TRUE(waitUntil([this] { return recorder.publications.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(recorder.publications[i].data, QByteArray::number(i));
    }
}

TEST_F(RealtimeTest, EverySubscriptionComesBackAfterAServerRestart) {
    realtime::Client *client = makeClient();
    QList<realtime::Subscription *> subscriptions;
    for (int i = 1; i <= 5; ++i) {
        const QString channel = QStringLiteral("chat:%1").arg(i);
        server.addChannelToken(channel, kChannelToken);
        subscriptions.append(subscribe(client, channel));
    }
    client->connect();
    for (auto *subscription : subscriptions) {
        ASSERT_TRUE(subscribed(subscription));
    }

    const quint16 port = server.port();
    server.close();
    ASSERT_TRUE(
        waitUntil([subscriptions] { return subscriptions.first()->state() == SubscriptionState::Subscribing; }));
    for (auto *subscription : subscriptions) {
        EXPECT_EQ(subscription->state(), SubscriptionState::Subscribing);
    }
    ASSERT_TRUE(server.listen(port));

    for (auto *subscription : subscriptions) {
        ASSERT_TRUE(subscribed(subscription));
        EXPECT_EQ(server.subscribers(subscription->channel()), QStringList{client->clientId()});
        server.publish(subscription->channel(), subscription->channel().toUtf8());
    }
    ASSERT_TRUE(waitUntil([this] { return recorder.publications.size() == 5; }));
}

TEST_F(RealtimeTest, ExpiredChannelTokenIsRefreshedThroughTheGetter) {
    server.expireChannelToken(kChannel, kChannelToken);
    server.addChannelToken(kChannel, QStringLiteral("fresh-channel-token"));
    QStringList asked;
    auto config = channelConfig();
    config.getToken = [&asked](const QString &channel) -> QCoro::Task<QString> {
        asked.append(channel);
        co_return QStringLiteral("fresh-channel-token");
    };
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client, kChannel, config);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));
    EXPECT_EQ(asked, QStringList{kChannel});
    EXPECT_EQ(server.subscribeCount(kChannel), 2);
    ASSERT_FALSE(recorder.errors.isEmpty());
    EXPECT_EQ(recorder.errors.first().code, realtime::ErrorCode::TokenExpired);
}

TEST_F(RealtimeTest, ChannelTokenWithTtlIsRefreshedWhileSubscribed) {
    server.addChannelToken(kChannel, QStringLiteral("short-channel-token"), 1s);
    int calls = 0;
    auto config = channelConfig(QString());  // the first token comes from the getter too
    config.getToken = [&calls](const QString &) -> QCoro::Task<QString> {
        ++calls;
        co_return QStringLiteral("short-channel-token");
    };
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client, kChannel, config);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));
    ASSERT_TRUE(waitUntil([this] { return server.subRefreshCount() >= 2; }, 15s));
    EXPECT_GE(calls, 3);
    EXPECT_EQ(server.connects().size(), 1);  // never closed for an expired subscription
    EXPECT_EQ(subscription->state(), SubscriptionState::Subscribed);
}

TEST_F(RealtimeTest, SubscribeErrorsRetryWhenTemporaryAndStopWhenNot) {
    server.failNextSubscribe(kChannel, {100, QStringLiteral("internal server error"), true});
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));
    EXPECT_EQ(server.subscribeCount(kChannel), 2);

    const QString denied = QStringLiteral("chat:denied");  // no token registered for it
    realtime::Subscription *refused = subscribe(client, denied);
    ASSERT_TRUE(waitUntil([refused] { return refused->state() == SubscriptionState::Unsubscribed; }));
    EXPECT_EQ(recorder.unsubscribedCodes, QList<quint32>{103});
    testing_support::spin(300ms);
    EXPECT_EQ(server.subscribeCount(denied), 1);
}

TEST_F(RealtimeTest, EmptyChannelTokenUnsubscribes) {
    auto config = channelConfig(QString());
    config.getToken = [](const QString &) -> QCoro::Task<QString> { co_return QString(); };
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client, kChannel, config);
    client->connect();
    ASSERT_TRUE(waitUntil([subscription] { return subscription->state() == SubscriptionState::Unsubscribed; }));
    EXPECT_EQ(recorder.unsubscribedCodes, QList<quint32>{realtime::UnsubscribeCode::Unauthorized});
    EXPECT_EQ(server.subscribeCount(kChannel), 0);
}

TEST_F(RealtimeTest, ServerUnsubscribeResubscribesOnlyForResubscribeCodes) {
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));

    server.unsubscribeAll(kChannel, 2500, QStringLiteral("come back"));
    ASSERT_TRUE(waitUntil([this] { return server.subscribeCount(kChannel) == 2; }));
    ASSERT_TRUE(subscribed(subscription));

    server.unsubscribeAll(kChannel, 2000, QStringLiteral("go away"));
    ASSERT_TRUE(waitUntil([subscription] { return subscription->state() == SubscriptionState::Unsubscribed; }));
    EXPECT_EQ(recorder.unsubscribedCodes, QList<quint32>{2000});
    testing_support::spin(300ms);
    EXPECT_EQ(server.subscribeCount(kChannel), 2);
}

// A server that takes every subscribe and drops it at once with a resubscribe code is
// asked again ever more slowly: the back-off starts over only once a subscription lasted.
TEST_F(RealtimeTest, ASubscriptionDroppedAtOnceKeepsItsBackOffGrowing) {
    realtime::Client *client = makeClient();
    realtime::SubscriptionConfig config = channelConfig();
    config.minResubscribeDelay = 50ms;
    config.maxResubscribeDelay = 400ms;
    config.stableSubscriptionTime = 10s;
    realtime::Subscription *subscription = subscribe(client, kChannel, config);
    QObject::connect(
        &server, &FakeRealtimeServer::clientSubscribed, &server, [this](const QString &, const QString &channel) {
            QTimer::singleShot(0, &server,
                               [this, channel] { server.unsubscribeAll(channel, 2500, QStringLiteral("come back")); });
        });
    client->connect();
    ASSERT_TRUE(waitUntil([this] { return server.subscribeCount(kChannel) >= 2; }));
    const int start = server.subscribeCount(kChannel);
    testing_support::spin(1500ms);
    // Growing delays (50, 100, 200, 400, 400 ms, give or take jitter) allow about six;
    // a back-off reset on every subscribe would allow about thirty.
    EXPECT_LE(server.subscribeCount(kChannel) - start, 12);
    Q_UNUSED(subscription);
}

TEST_F(RealtimeTest, UnsubscribeAndRemoveLeaveTheChannel) {
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));
    EXPECT_THROW(client->newSubscription(kChannel), std::invalid_argument);

    QPointer<realtime::Subscription> removed(subscription);
    client->removeSubscription(subscription);
    EXPECT_EQ(client->getSubscription(kChannel), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // processEvents() leaves these
        return server.subscribers(kChannel).isEmpty() && removed.isNull();
    }));

    // The channel can be taken again, and survives a reconnect.
    realtime::Subscription *again = subscribe(client);
    ASSERT_TRUE(subscribed(again));
    server.disconnectAll(DisconnectCode::ForceReconnect, QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([this] { return server.connects().size() == 2 && !server.subscribers(kChannel).isEmpty(); }));

    again->unsubscribe();
    ASSERT_TRUE(waitUntil([this] { return server.subscribers(kChannel).isEmpty(); }));
    server.disconnectAll(DisconnectCode::ForceReconnect, QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([this] { return server.connects().size() == 3; }));
    testing_support::spin(200ms);
    EXPECT_TRUE(server.subscribers(kChannel).isEmpty());  // an unsubscribed channel stays away
}

TEST_F(RealtimeTest, SubscribeBeforeConnectAndWaitUntilReady) {
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client);
    EXPECT_EQ(subscription->state(), SubscriptionState::Subscribing);
    client->connect();
    EXPECT_NO_THROW(testing_support::await(subscription->ready(10s)));

    realtime::Subscription *refused = subscribe(client, QStringLiteral("chat:denied"));
    EXPECT_THROW(testing_support::await(refused->ready(10s)), realtime::RealtimeException);
}

}  // namespace
}  // namespace realtime_test
