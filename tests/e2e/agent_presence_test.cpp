// The simulator's agents are present on their conversations' channels: a client that
// subscribes hears the agent join, with the connection info the application reads.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

#include "event_loop.h"
#include "local_service.h"
#include "realtime/client.h"
#include "realtime/subscription.h"

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

TEST(AgentPresence, ASubscriberHearsTheAgentOfTheConversationJoin) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LocalService::Options options;
    options.apiPort = 0;
    options.dataDir = data.path();
    LocalService service(options);
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();

    // Every seeded conversation, each with its own agent.
    for (const FakeConversation &conversation : std::as_const(service.backend().store().conversations)) {
        ASSERT_EQ(conversation.agentIds.size(), 1);
        const qint64 agentId = conversation.agentIds.first();
        const QString channel = QStringLiteral("chat:") + QString::number(conversation.id);
        SCOPED_TRACE(channel.toStdString());

        realtime::ClientConfig config;
        config.token = service.realtimeToken();
        realtime::Client client(QUrl(service.realtimeUrl()), config);
        realtime::Subscription *subscription = client.newSubscription(channel);
        QList<realtime::ClientInfo> joins;
        QObject::connect(subscription, &realtime::Subscription::joined,
                         [&joins](const realtime::ClientInfo &info) { joins.append(info); });
        client.connect();
        subscription->subscribe();
        const auto agentJoin = [&]() -> std::optional<QJsonObject> {
            for (const realtime::ClientInfo &info : std::as_const(joins)) {
                const std::optional<QJsonObject> connection = info.connInfoJson();
                if (connection && connection->value(QStringLiteral("type")) == QStringLiteral("agent")) {
                    return connection;
                }
            }
            return std::nullopt;
        };
        ASSERT_TRUE(waitUntil([&] { return agentJoin().has_value(); }, 10s)) << "no join of the agent";

        // As the application reads it: an integer id, the type, the name and the channel.
        const QJsonObject connection = *agentJoin();
        EXPECT_TRUE(connection.value(QStringLiteral("userId")).isDouble());
        EXPECT_EQ(connection.value(QStringLiteral("userId")).toInteger(), agentId);
        EXPECT_EQ(connection.value(QStringLiteral("username")).toString(),
                  service.backend().store().agentName(agentId));
        EXPECT_EQ(connection.value(QStringLiteral("channel")).toString(), channel);

        // The backend's presence answer for the channel carries the same connection.
        const QList<QJsonObject> entries = conversation.presence.values();
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().value(QStringLiteral("conn_info")).toObject(), connection);
        EXPECT_TRUE(entries.first().value(QStringLiteral("user")).isString());
        EXPECT_TRUE(entries.first().value(QStringLiteral("client")).isString());
        EXPECT_TRUE(entries.first().value(QStringLiteral("chan_info")).isObject());
    }
}

}  // namespace
