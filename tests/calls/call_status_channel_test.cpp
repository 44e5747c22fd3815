// The call engine's own channel of a call's statuses, against the fake real-time server.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include "blocs/voip/realtime_call_status_channel.h"
#include "event_loop.h"
#include "fake_realtime_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

class CallStatusChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(0));
        server.addConnectionToken(QStringLiteral("connect-token"), QStringLiteral("7"));
        server.setChannelTokensRequired(false);
        channel = std::make_unique<RealtimeCallStatusChannel>(RealtimeCallStatusChannel::Services{
            [] { return true; },
            [this]() -> QCoro::Task<std::optional<QString>> { co_return server.url().toString(); },
            []() -> QCoro::Task<QString> { co_return QStringLiteral("connect-token"); },
            // The channel's token arrives late, as from a slow backend.
            [](QString) -> QCoro::Task<QString> {
                co_await QCoro::sleepFor(300ms);
                co_return QStringLiteral("channel-token");
            },
            [](const QString &) {},
            [](const QString &) {},
        });
    }

    bool subscribed(const QString &uuid) const {
        return !server.subscribers(RealtimeCallStatusChannel::channelName(uuid)).isEmpty();
    }

    FakeRealtimeServer server;
    std::unique_ptr<RealtimeCallStatusChannel> channel;
};

// The call ends while its channel waits for a token: the ended call's channel is not
// subscribed afterwards; a call opened again meanwhile still gets its channel.
TEST_F(CallStatusChannelTest, aCloseDuringTheSubscribeLeavesTheChannelUnsubscribed) {
    auto opening = channel->open(QStringLiteral("c-1"));
    spin(50ms);
    await(channel->close(QStringLiteral("c-1")));
    await(std::move(opening));
    spin(300ms);
    EXPECT_FALSE(channel->hasSubscription(QStringLiteral("c-1")));
    EXPECT_EQ(server.subscribeCount(RealtimeCallStatusChannel::channelName(QStringLiteral("c-1"))), 0);

    auto first = channel->open(QStringLiteral("c-2"));
    spin(50ms);
    await(channel->close(QStringLiteral("c-2")));
    auto again = channel->open(QStringLiteral("c-2"));
    await(std::move(first));
    await(std::move(again));
    EXPECT_TRUE(channel->hasSubscription(QStringLiteral("c-2")));
    EXPECT_TRUE(waitUntil([&] { return subscribed(QStringLiteral("c-2")); }));
}

}  // namespace
