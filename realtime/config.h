#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>

namespace realtime {

using namespace std::chrono_literals;

// Fetches a fresh connection token. An empty result means the user may no
// longer connect (the client stops); a throw is retried after a back-off.
using ConnectionTokenGetter = std::function<QCoro::Task<QString>()>;
// Fetches a fresh token for one channel; same rules as above, for the channel.
using SubscriptionTokenGetter = std::function<QCoro::Task<QString>(const QString &channel)>;

struct ClientConfig {
    QString token;                             // first connection token; may be empty when getToken is set
    ConnectionTokenGetter getToken;            // called when the token is missing, expired or due for refresh
    QString name = QStringLiteral("velmora");  // client name the server sees (at most 16 characters)
    QString version;                           // application version the server sees
    QHash<QByteArray, QByteArray> headers;     // extra HTTP headers of the WebSocket upgrade
    std::chrono::milliseconds timeout = 10s;   // reply deadline of every request
    std::chrono::milliseconds minReconnectDelay = 500ms;
    std::chrono::milliseconds maxReconnectDelay = 20s;
    std::chrono::milliseconds maxServerPingDelay = 10s;  // allowance on top of the server's ping interval
    // A connection that stays up this long resets the reconnect back-off; one that
    // drops sooner keeps it growing, so a server that accepts and drops is not hammered.
    std::chrono::milliseconds stableConnectionTime = 10s;
    qint64 maxFrameSize = 16 * 1024 * 1024;  // larger incoming frames close the connection
};

struct SubscriptionConfig {
    QString token;                     // first channel token; may be empty when getToken is set
    SubscriptionTokenGetter getToken;  // called when the token is missing, expired or due for refresh
    std::chrono::milliseconds minResubscribeDelay = 500ms;
    std::chrono::milliseconds maxResubscribeDelay = 20s;
    // A subscription that stays up this long resets the resubscribe back-off; one the
    // server drops sooner keeps it growing, as the connection's back-off does.
    std::chrono::milliseconds stableSubscriptionTime = 10s;
    QByteArray data;         // sent with every subscribe request
    bool joinLeave = false;  // ask the server for join and leave pushes
    bool positioned = false;
    // Ask the server to keep this channel's stream position, so that publications
    // missed while disconnected are sent again on the next subscribe.
    bool recoverable = false;
};

}  // namespace realtime
