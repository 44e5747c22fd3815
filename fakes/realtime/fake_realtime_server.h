#pragma once

#include "realtime/types.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QWebSocketServer;
class QWebSocket;

namespace realtime::wire {
class Publication;
}

// An in-process server of the real-time client protocol (protobuf framing over
// a WebSocket with the "centrifuge-protobuf" subprotocol) on 127.0.0.1, for
// tests and the local simulator. It checks connection and channel tokens,
// answers connect, subscribe, unsubscribe and token refreshes, pings every
// connection, and pushes publications, joins and leaves. Tests steer it:
// expired tokens, scripted errors, forced disconnects with a code, silence
// (no pings), stalled replies, raw frames, and a restart on the same port.
// Each channel keeps a bounded history numbered by offset within an epoch; it
// outlives a restart (as with a persistent broker), and a subscriber that asks
// for recovery gets what it missed, as the protocol describes.
class FakeRealtimeServer : public QObject {
    Q_OBJECT
public:
    struct Connect {
        QString clientId;
        QString user;
        QString token;
        QString name;
        QString version;
    };

    explicit FakeRealtimeServer(QObject *parent = nullptr);
    ~FakeRealtimeServer() override;

    // Listens on 127.0.0.1; port 0 lets the OS choose. Listening again after
    // close() on the same port is a server restart.
    bool listen(quint16 port = 0);
    // Stops listening and drops every connection (close code 1001).
    void close();
    bool isListening() const;
    quint16 port() const;
    QUrl url() const;  // ws://127.0.0.1:<port>/connection/websocket

    // Tokens. A token with a ttl makes the server report "expires" with that
    // ttl; a connection (or channel) not refreshed in time is closed with
    // 3005 (or 3006). An expired token is refused with error 109.
    void addConnectionToken(const QString &token, const QString &user, const QByteArray &connInfo = {},
                            std::chrono::seconds ttl = std::chrono::seconds(0));
    void expireConnectionToken(const QString &token);
    void addChannelToken(const QString &channel, const QString &token,
                         std::chrono::seconds ttl = std::chrono::seconds(0));
    void expireChannelToken(const QString &channel, const QString &token);
    // Time a connection or channel may outlive its token before it is closed (default 2 s).
    void setExpiryGrace(std::chrono::milliseconds grace) { expiryGrace_ = grace; }
    // When off, a subscribe needs no token (default on).
    void setChannelTokensRequired(bool required) { channelTokensRequired_ = required; }

    // Keep-alive: the interval the server announces and keeps (whole seconds,
    // default 25), and whether pings are sent at all (off = silence).
    void setPingInterval(std::chrono::seconds interval) { pingInterval_ = interval; }
    void setPingsEnabled(bool enabled) { pingsEnabled_ = enabled; }
    // Stalled: commands are read but never answered.
    void setStalled(bool stalled) { stalled_ = stalled; }
    // Joins and leaves go to every subscriber, not only those that asked (default on).
    void setPushJoinLeave(bool push) { pushJoinLeave_ = push; }
    // History kept per channel (default 100 publications; 0 keeps none, and the
    // channels are not recoverable). Channels are recoverable for subscribers that
    // ask, or for all when forced.
    void setHistorySize(int size) { historySize_ = size; }
    void setForceRecovery(bool force) { forceRecovery_ = force; }
    // Forgets the channel's history and starts a new epoch, as a server that lost its
    // broker's data: recovery from before fails.
    void resetHistory(const QString &channel);
    // The next connect (or subscribe to the channel) is answered with its id alone:
    // neither a result nor an error.
    void answerNextConnectEmpty() { ++emptyConnectReplies_; }
    void answerNextSubscribeEmpty(const QString &channel) { ++emptySubscribeReplies_[channel]; }
    // The next connect (or subscribe to the channel) is refused with this error.
    void failNextConnect(const realtime::Error &error) { connectFailures_.append(error); }
    void failNextSubscribe(const QString &channel, const realtime::Error &error) {
        subscribeFailures_[channel].append(error);
    }

    // Pushes to every subscriber of the channel.
    void publish(const QString &channel, const QByteArray &data,
                 const std::optional<realtime::ClientInfo> &info = std::nullopt);
    // All publications in one frame per subscriber.
    void publishBatch(const QString &channel, const QList<QByteArray> &data);
    void join(const QString &channel, const realtime::ClientInfo &info);
    void leave(const QString &channel, const realtime::ClientInfo &info);
    // Server-side unsubscribe of every subscriber of the channel.
    void unsubscribeAll(const QString &channel, quint32 code, const QString &reason);
    // Closes every connection with this close code and reason.
    void disconnectAll(quint32 code, const QString &reason);
    // Sends a disconnect push (with the reconnect advice, where given), then closes
    // with the same code.
    void pushDisconnectAll(quint32 code, const QString &reason, std::optional<bool> reconnect = std::nullopt);
    // Sends bytes as one binary frame to every connection.
    void sendRawToAll(const QByteArray &frame);

    int connectionCount() const;
    QStringList subscribers(const QString &channel) const;  // client ids
    QList<Connect> connects() const { return connects_; }   // every accepted connect, in order
    int refusedConnects() const { return refusedConnects_; }
    int subscribeCount(const QString &channel) const { return subscribeCounts_.value(channel); }
    // Subscribes to the channel that asked to recover, and of those the ones that did.
    int recoveryRequests(const QString &channel) const { return recoveries_.value(channel).first; }
    int recoveredCount(const QString &channel) const { return recoveries_.value(channel).second; }
    int pongCount() const { return pongs_; }
    int refreshCount() const { return refreshes_; }
    int subRefreshCount() const { return subRefreshes_; }
    // Subprotocols the last handshake asked for.
    QStringList lastRequestedSubprotocols() const { return lastSubprotocols_; }

Q_SIGNALS:
    void clientConnected(const QString &clientId, const QString &user);
    void clientSubscribed(const QString &clientId, const QString &channel);
    void clientUnsubscribed(const QString &clientId, const QString &channel);
    void clientGone(const QString &clientId);

private:
    struct Session;
    struct TokenGrant {
        QString user;
        QByteArray connInfo;
        std::chrono::seconds ttl{0};
        bool expired = false;
    };
    struct ChannelGrant {
        std::chrono::seconds ttl{0};
        bool expired = false;
    };
    struct Stream;

    void onNewConnection();
    void onFrame(Session *session, const QByteArray &frame);
    void dropSession(Session *session);
    void sendPing(Session *session);
    void checkExpiry();
    void pushToSubscribers(const QString &channel, const QByteArray &frame, bool joinLeave);
    // Numbers the publication in the channel's stream and keeps it in the history.
    void record(const QString &channel, realtime::wire::Publication &publication);
    Stream &stream(const QString &channel);
    realtime::ClientInfo infoOf(const Session &session) const;
    void closeSession(Session *session, quint32 code, const QString &reason);

    std::unique_ptr<QWebSocketServer> server_;
    quint16 port_ = 0;
    QList<Session *> sessions_;
    QHash<QString, TokenGrant> connectionTokens_;
    QHash<QPair<QString, QString>, ChannelGrant> channelTokens_;  // (channel, token)
    QTimer *expiryTimer_ = nullptr;
    bool channelTokensRequired_ = true;
    std::chrono::milliseconds expiryGrace_{2000};
    std::chrono::seconds pingInterval_{25};
    bool pingsEnabled_ = true;
    bool stalled_ = false;
    bool pushJoinLeave_ = true;
    int historySize_ = 100;
    bool forceRecovery_ = false;
    QHash<QString, std::shared_ptr<Stream>> streams_;
    int emptyConnectReplies_ = 0;
    QHash<QString, int> emptySubscribeReplies_;
    QHash<QString, QPair<int, int>> recoveries_;
    QList<realtime::Error> connectFailures_;
    QHash<QString, QList<realtime::Error>> subscribeFailures_;
    QList<Connect> connects_;
    int refusedConnects_ = 0;
    QHash<QString, int> subscribeCounts_;
    int pongs_ = 0;
    int refreshes_ = 0;
    int subRefreshes_ = 0;
    QStringList lastSubprotocols_;
};
