/*
 * Keeps scripted agents shown as connected. enter writes the agent's entry into the conversation's
 * presence map in the backend, records the agent under the conversation's channel, and joins it on
 * the real-time server. Whenever a client subscribes to a channel, every agent recorded there is
 * joined again, so that client learns of them too.
 */
#include "agent_presence.h"

#include "fake_backend.h"
#include "fake_realtime_server.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString channelOf(qint64 conversationId) {
    return QStringLiteral("chat:") + QString::number(conversationId);
}

// One connection per agent; its id stays the same for the whole run.
QString connectionOf(qint64 agentId) {
    // A fixed id for each agent means that every repeated join names the same connection.
    return QStringLiteral("agent-connection-") + QString::number(agentId);
}

}  // namespace

AgentPresence::AgentPresence(FakeBackend &backend, FakeRealtimeServer &realtime, QObject *parent)
    : QObject(parent), backend_(backend), realtime_(realtime) {
    connect(&realtime_, &FakeRealtimeServer::clientSubscribed, this,
            [this](const QString &, const QString &channel) { onSubscribed(channel); });
}

realtime::ClientInfo AgentPresence::clientInfo(qint64 agentId, const QString &channel) const {
    const QJsonObject connection{{QStringLiteral("userId"), agentId},
                                 {QStringLiteral("type"), QStringLiteral("agent")},
                                 {QStringLiteral("username"), backend_.store().agentName(agentId)},
                                 {QStringLiteral("channel"), channel}};
    return realtime::ClientInfo{
        QString::number(agentId), connectionOf(agentId), QJsonDocument(connection).toJson(QJsonDocument::Compact), {}};
}

void AgentPresence::enter(qint64 conversationId, qint64 agentId) {
    const auto conversation = backend_.store().conversations.find(conversationId);
    // An unknown conversation is ignored entirely; the agent is then not recorded for later
    // subscribers either.
    if (conversation == backend_.store().conversations.end()) {
        return;
    }
    const QString channel = channelOf(conversationId);
    const realtime::ClientInfo info = clientInfo(agentId, channel);
    // Keyed by the connection id, so entering twice replaces the entry instead of adding a second
    // one; present_ holds a set for the same reason.
    conversation->presence.insert(
        info.client, QJsonObject{{QStringLiteral("user"), info.user},
                                 {QStringLiteral("client"), info.client},
                                 {QStringLiteral("conn_info"), QJsonDocument::fromJson(info.connInfo).object()},
                                 {QStringLiteral("chan_info"), QJsonObject()}});
    present_[channel].insert(agentId);
    realtime_.join(channel, info);
}

void AgentPresence::onSubscribed(const QString &channel) {
    const auto agents = present_.constFind(channel);
    if (agents == present_.cend()) {
        return;
    }
    // Only the channel matters here; which client subscribed is not used.
    for (const qint64 agentId : *agents) {
        realtime_.join(channel, clientInfo(agentId, channel));
    }
}
