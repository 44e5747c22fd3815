#pragma once

#include "event_loop.h"
#include "fake_realtime_server.h"
#include "realtime/client.h"
#include "realtime/subscription.h"

#include <gtest/gtest.h>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>

namespace realtime_test {

using namespace std::chrono_literals;
using testing_support::waitUntil;

inline const QString kToken = QStringLiteral("connection-token");
inline const QString kChannel = QStringLiteral("chat:7");
inline const QString kChannelToken = QStringLiteral("channel-token");

// Records what a client and its subscriptions report.
struct Recorder {
    QList<realtime::ClientState> states;
    QList<quint32> connectingCodes;
    QList<quint32> disconnectedCodes;
    QList<realtime::Error> errors;
    QList<realtime::Publication> publications;
    QList<realtime::ClientInfo> joins;
    QList<realtime::ClientInfo> leaves;
    QList<quint32> unsubscribedCodes;
    int recoveryFailures = 0;

    void watch(realtime::Client *client) {
        QObject::connect(client, &realtime::Client::stateChanged, [this](auto state) { states.append(state); });
        QObject::connect(client, &realtime::Client::connecting,
                         [this](quint32 code, const QString &) { connectingCodes.append(code); });
        QObject::connect(client, &realtime::Client::disconnected,
                         [this](quint32 code, const QString &) { disconnectedCodes.append(code); });
        QObject::connect(client, &realtime::Client::error, [this](const auto &e) { errors.append(e); });
    }
    void watch(realtime::Subscription *subscription) {
        QObject::connect(subscription, &realtime::Subscription::publication,
                         [this](const auto &p) { publications.append(p); });
        QObject::connect(subscription, &realtime::Subscription::joined, [this](const auto &i) { joins.append(i); });
        QObject::connect(subscription, &realtime::Subscription::left, [this](const auto &i) { leaves.append(i); });
        QObject::connect(subscription, &realtime::Subscription::unsubscribed,
                         [this](quint32 code, const QString &) { unsubscribedCodes.append(code); });
        QObject::connect(subscription, &realtime::Subscription::error, [this](const auto &e) { errors.append(e); });
        QObject::connect(subscription, &realtime::Subscription::recoveryFailed, [this] { ++recoveryFailures; });
    }
};

// A fake server on a port the OS chose, with one connection token and one
// channel token, and clients with short back-offs.
class RealtimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(0));
        server.addConnectionToken(kToken, QStringLiteral("42"), R"({"userId":42,"type":"client","username":"Ada"})");
        server.addChannelToken(kChannel, kChannelToken);
    }

    realtime::ClientConfig fastConfig() const {
        realtime::ClientConfig config;
        config.token = kToken;
        config.version = QStringLiteral("1.2.3");
        config.minReconnectDelay = 20ms;
        config.maxReconnectDelay = 200ms;
        return config;
    }

    realtime::Client *makeClient(realtime::ClientConfig config) {
        clients.push_back(std::make_unique<realtime::Client>(server.url(), std::move(config)));
        recorder.watch(clients.back().get());
        return clients.back().get();
    }
    realtime::Client *makeClient() { return makeClient(fastConfig()); }

    static realtime::SubscriptionConfig channelConfig(const QString &token = kChannelToken, bool recoverable = false) {
        realtime::SubscriptionConfig config;
        config.token = token;
        config.recoverable = recoverable;
        config.minResubscribeDelay = 20ms;
        config.maxResubscribeDelay = 200ms;
        return config;
    }

    realtime::Subscription *subscribe(realtime::Client *client, const QString &channel = kChannel,
                                      realtime::SubscriptionConfig config = channelConfig()) {
        realtime::Subscription *subscription = client->newSubscription(channel, std::move(config));
        recorder.watch(subscription);
        subscription->subscribe();
        return subscription;
    }

    static bool connected(realtime::Client *client) {
        return waitUntil([client] { return client->state() == realtime::ClientState::Connected; });
    }
    static bool subscribed(realtime::Subscription *subscription) {
        return waitUntil([subscription] { return subscription->state() == realtime::SubscriptionState::Subscribed; });
    }

    FakeRealtimeServer server;
    Recorder recorder;
    std::vector<std::unique_ptr<realtime::Client>> clients;
};

}  // namespace realtime_test
