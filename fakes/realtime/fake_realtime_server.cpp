/*
 * Runs a test server for the protobuf real-time protocol over local WebSockets, with one Session
 * per accepted socket. Each socket feeds onFrame, which decodes commands and checks them against
 * the token tables and the scripted failure and empty-reply queues. It sends all replies for a
 * frame in one message, then runs the queued signals and join or leave pushes. Publications get an
 * offset in a per-channel Stream that survives close() and listen(); subscribe uses it to recover
 * missed publications. A 100 ms timer closes sessions whose connection or channel expiry has
 * passed.
 */
#include "fake_realtime_server.h"

#include "realtime/frame_codec.h"
#include "realtime/proto/client_protocol.pb.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <deque>
#include <functional>
#include <optional>

namespace wire = realtime::wire;

namespace {

constexpr const char *kSubprotocol = "centrifuge-protobuf";

// QString::toStdString yields UTF-8, and fromWire decodes UTF-8 back, so channel names, tokens and
// ids round-trip unchanged.
std::string toWire(const QString &text) {
    return text.toStdString();
}
QString fromWire(const std::string &text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Turns a realtime::Error into the reply's error field, which replaces any result the reply would
// otherwise carry.
void setError(wire::Reply &reply, const realtime::Error &error) {
    wire::Error *out = reply.mutable_error();
    out->set_code(error.code);
    out->set_message(toWire(error.message));
    out->set_temporary(error.temporary);
}

// The connection and channel info are copied as raw bytes, not text.
void setInfo(wire::ClientInfo *out, const realtime::ClientInfo &info) {
    out->set_user(toWire(info.user));
    out->set_client(toWire(info.client));
    out->set_conn_info(info.connInfo.constData(), std::size_t(info.connInfo.size()));
    out->set_chan_info(info.chanInfo.constData(), std::size_t(info.chanInfo.size()));
}

// Wraps a push in a Reply, because pushes travel in the same frame format as command replies.
QByteArray pushFrame(const wire::Push &push) {
    wire::Reply reply;
    *reply.mutable_push() = push;
    QByteArray frame;
    realtime::frame::append(frame, reply);
    return frame;
}

// A ttl of zero or less means no expiry, so checkExpiry never closes that connection or channel;
// e.g. the default ttl of 0 s gives nullopt.
std::optional<QDeadlineTimer> expiryAfter(std::chrono::seconds ttl) {
    if (ttl.count() <= 0) {
        return std::nullopt;
    }
    return QDeadlineTimer(ttl);
}

}  // namespace

// The epoch is the first 8 characters of a fresh UUID, so a recreated stream gets a different
// epoch and recovery with the old one fails.
struct FakeRealtimeServer::Stream {
    QString epoch = QUuid::createUuid().toString(QUuid::Id128).left(8);
    quint64 top = 0;  // offset of the newest publication
    // Oldest first, at most historySize_ entries; offsets rise by one from front to back.
    std::deque<wire::Publication> history;
};

struct FakeRealtimeServer::Session {
    struct Channel {
        bool joinLeave = false;
        std::optional<QDeadlineTimer> expiresAt;
    };

    // Owned by the server as Qt parent and deleted through deleteLater in dropSession, not by the
    // session.
    QWebSocket *socket = nullptr;
    QTimer pingTimer;
    realtime::FrameDecoder<wire::Command> decoder;
    // Set only by a successful connect; it gates pings, expiry checks, clientGone and
    // connectionCount.
    bool connected = false;
    QString clientId;
    QString user;
    QByteArray connInfo;
    std::optional<QDeadlineTimer> expiresAt;
    // Keyed by channel name; removing an entry is how unsubscribe and unsubscribeAll end delivery
    // to this session.
    QHash<QString, Channel> channels;
};

FakeRealtimeServer::FakeRealtimeServer(QObject *parent) : QObject(parent) {
    // Started only by a successful listen() and stopped by close().
    expiryTimer_ = new QTimer(this);
    expiryTimer_->setInterval(100);
    QObject::connect(expiryTimer_, &QTimer::timeout, this, &FakeRealtimeServer::checkExpiry);
}

FakeRealtimeServer::~FakeRealtimeServer() {
    close();
}

bool FakeRealtimeServer::listen(quint16 port) {
    // Listening again first drops every current session, which is how a restart on the same port
    // looks to clients; streams_ is left alone, so history and epochs carry over.
    close();
    server_ = std::make_unique<QWebSocketServer>(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode);
    server_->setSupportedSubprotocols({QString::fromLatin1(kSubprotocol)});
    QObject::connect(server_.get(), &QWebSocketServer::newConnection, this, &FakeRealtimeServer::onNewConnection);
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        server_.reset();
        return false;
    }
    // Read back from the server so that port 0 resolves to the port the OS chose.
    port_ = server_->serverPort();
    expiryTimer_->start();
    return true;
}

void FakeRealtimeServer::close() {
    expiryTimer_->stop();
    // Iterates a copy because dropSession removes each session from sessions_.
    const auto sessions = sessions_;
    for (Session *session : sessions) {
        session->socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("shutdown"));
        dropSession(session);
    }
    if (server_) {
        server_->close();
        server_.reset();
    }
}

bool FakeRealtimeServer::isListening() const {
    return server_ && server_->isListening();
}

quint16 FakeRealtimeServer::port() const {
    return port_;
}

QUrl FakeRealtimeServer::url() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/connection/websocket").arg(port_));
}

void FakeRealtimeServer::addConnectionToken(const QString &token, const QString &user, const QByteArray &connInfo,
                                            std::chrono::seconds ttl) {
    // Inserting an existing token replaces its grant, which also clears an earlier expiry mark.
    connectionTokens_.insert(token, TokenGrant{user, connInfo, ttl, false});
}

void FakeRealtimeServer::expireConnectionToken(const QString &token) {
    // Unknown tokens are ignored; the grant stays in the table, so later connects with it get
    // error 109 instead of an invalid-token close.
    if (auto it = connectionTokens_.find(token); it != connectionTokens_.end()) {
        it->expired = true;
    }
}

void FakeRealtimeServer::addChannelToken(const QString &channel, const QString &token, std::chrono::seconds ttl) {
    // Keyed by the (channel, token) pair, so one token string can be granted for several channels
    // with different ttls.
    channelTokens_.insert({channel, token}, ChannelGrant{ttl, false});
}

void FakeRealtimeServer::expireChannelToken(const QString &channel, const QString &token) {
    if (auto it = channelTokens_.find({channel, token}); it != channelTokens_.end()) {
        it->expired = true;
    }
}

// --- connections --------------------------------------------------------------

void FakeRealtimeServer::onNewConnection() {
    // Cleared for each pending socket, so only the most recent handshake's offered subprotocols
    // are kept.
    while (server_ && server_->hasPendingConnections()) {
        QWebSocket *socket = server_->nextPendingConnection();
        lastSubprotocols_.clear();
        const QByteArray offered = socket->request().rawHeader("Sec-WebSocket-Protocol");
        for (const QByteArray &item : offered.split(',')) {
            if (!item.trimmed().isEmpty()) {
                lastSubprotocols_.append(QString::fromLatin1(item.trimmed()));
            }
        }
        auto *session = new Session;
        session->socket = socket;
        // Parenting to the server makes the socket die with it even if no disconnect ever arrives.
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(16 * 1024 * 1024);
        sessions_.append(session);
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, session](const QByteArray &frame) { onFrame(session, frame); });
        // Only binary frames are valid protocol; any text message closes with 3501.
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, session](const QString &) {
            closeSession(session, 3501, QStringLiteral("bad request"));
        });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, session] { dropSession(session); });
        QObject::connect(&session->pingTimer, &QTimer::timeout, this, [this, session] { sendPing(session); });
        // The server only accepts kSubprotocol, so a client that did not offer it ends up with
        // another subprotocol and is closed straight after the handshake.
        if (socket->subprotocol() != QLatin1String(kSubprotocol)) {
            // This server speaks only the protobuf framing.
            closeSession(session, 3501, QStringLiteral("bad request"));
        }
    }
}

void FakeRealtimeServer::dropSession(Session *session) {
    // The guard lets dropSession run from both close() and the disconnected signal without
    // deleting the session twice.
    if (!sessions_.removeOne(session)) {
        return;
    }
    session->pingTimer.stop();
    // Cutting the socket's connections to this server stops the lambdas that capture the session
    // from firing after it is deleted.
    session->socket->disconnect(this);
    session->socket->deleteLater();
    // Channels and client info are copied out before the delete because the leave pushes below
    // need them.
    const auto channels = session->channels.keys();
    const realtime::ClientInfo info = infoOf(*session);
    const QString clientId = session->clientId;
    const bool wasConnected = session->connected;
    delete session;
    // Leaves are pushed after the session is removed from sessions_, so the departing client is
    // not sent its own leave.
    for (const QString &channel : channels) {
        leave(channel, info);
    }
    if (wasConnected) {
        Q_EMIT clientGone(clientId);
    }
}

// Only starts the close; the session stays in sessions_ until the socket's disconnected signal
// reaches dropSession.
void FakeRealtimeServer::closeSession(Session *session, quint32 code, const QString &reason) {
    session->pingTimer.stop();
    session->socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

realtime::ClientInfo FakeRealtimeServer::infoOf(const Session &session) const {
    // The channel info is always empty here.
    return realtime::ClientInfo{session.user, session.clientId, session.connInfo, {}};
}

void FakeRealtimeServer::sendPing(Session *session) {
    if (!pingsEnabled_ || !session->connected) {
        return;
    }
    QByteArray frame;
    // An empty frame is the ping; the client answers with an empty command, which onFrame counts
    // as a pong.
    realtime::frame::appendEmpty(frame);
    session->socket->sendBinaryMessage(frame);
}

void FakeRealtimeServer::checkExpiry() {
    // Sessions that have not connected have no expiry and are skipped.
    const auto sessions = sessions_;
    for (Session *session : sessions) {
        if (!session->connected) {
            continue;
        }
        const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(expiryGrace_).count();
        if (session->expiresAt && session->expiresAt->remainingTime() + grace <= 0) {
            // Cleared before closing so later ticks, while the socket is still closing, do not
            // close it again.
            session->expiresAt.reset();
            closeSession(session, realtime::DisconnectCode::Expired, QStringLiteral("connection expired"));
            continue;
        }
        // Only the first expired channel closes the session; the whole connection goes with code
        // SubscriptionExpired.
        for (auto &channel : session->channels) {
            if (channel.expiresAt && channel.expiresAt->remainingTime() + grace <= 0) {
                channel.expiresAt.reset();
                closeSession(session, realtime::DisconnectCode::SubscriptionExpired,
                             QStringLiteral("subscription expired"));
                break;
            }
        }
    }
}

// --- commands -----------------------------------------------------------------

void FakeRealtimeServer::onFrame(Session *session, const QByteArray &frame) {
    const auto commands = session->decoder.decode(frame);
    // A frame that does not decode closes the session and answers none of its commands.
    if (!session->decoder.ok()) {
        closeSession(session, realtime::DisconnectCode::BadRequest, QStringLiteral("bad request"));
        return;
    }
    QByteArray out;
    // Steps queued here run only after the replies are sent, so a client sees its connect or
    // subscribe reply before the matching join push or signal.
    QList<std::function<void()>> after;  // pushes and notifications that follow the replies
    for (const wire::Command *command : commands) {
        // An empty command is a pong. Pongs are still counted while stalled, but every other
        // command is dropped unanswered.
        if (command->ByteSizeLong() == 0) {
            ++pongs_;
            continue;
        }
        if (stalled_) {
            continue;
        }
        wire::Reply reply;
        reply.set_id(command->id());
        // The equality closes both a second connect on a connected session and any other command
        // before connect. Like every close in this loop, it discards the replies and queued steps
        // built for earlier commands in the same frame.
        if (command->id() == 0 || command->has_connect() == session->connected) {
            // Commands need an id; connect comes first and only once.
            closeSession(session, realtime::DisconnectCode::BadRequest, QStringLiteral("bad request"));
            return;
        }
        if (command->has_connect()) {
            const wire::ConnectRequest &request = command->connect();
            const QString token = fromWire(request.token());
            // Order of precedence: scripted empty replies, then scripted failures, then an unknown
            // token closes the socket, then an expired token is refused with an error.
            if (emptyConnectReplies_ > 0) {
                --emptyConnectReplies_;  // the reply keeps its id and nothing else
            } else if (!connectFailures_.isEmpty()) {
                ++refusedConnects_;
                setError(reply, connectFailures_.takeFirst());
            } else if (!connectionTokens_.contains(token)) {
                closeSession(session, realtime::DisconnectCode::InvalidToken, QStringLiteral("invalid token"));
                return;
            } else if (connectionTokens_.value(token).expired) {
                ++refusedConnects_;
                setError(reply, {realtime::ErrorCode::TokenExpired, QStringLiteral("token expired"), false});
            } else {
                const TokenGrant grant = connectionTokens_.value(token);
                session->connected = true;
                session->clientId = QUuid::createUuid().toString(QUuid::WithoutBraces);
                session->user = grant.user;
                session->connInfo = grant.connInfo;
                session->expiresAt = expiryAfter(grant.ttl);
                wire::ConnectResult *result = reply.mutable_connect();
                result->set_client(toWire(session->clientId));
                result->set_version("fake");
                // The announced ttl is in whole seconds; a ttl of 0 is reported as not expiring.
                result->set_expires(grant.ttl.count() > 0);
                result->set_ttl(quint32(grant.ttl.count()));
                result->set_ping(quint32(pingInterval_.count()));
                result->set_pong(true);
                // Pinging more often than announced is harmless; QTimer takes at most ~24 days.
                session->pingTimer.start(std::min<std::chrono::milliseconds>(pingInterval_, std::chrono::hours(24)));
                // Only accepted connects are recorded; refusals count in refusedConnects_ instead.
                connects_.append(Connect{session->clientId, grant.user, token, fromWire(request.name()),
                                         fromWire(request.version())});
                const QString clientId = session->clientId;
                after.append([this, clientId, user = grant.user] { Q_EMIT clientConnected(clientId, user); });
            }
        } else if (command->has_subscribe()) {
            const wire::SubscribeRequest &request = command->subscribe();
            const QString channel = fromWire(request.channel());
            const QString token = fromWire(request.token());
            // Counted for every subscribe attempt, including ones refused or answered empty below.
            subscribeCounts_[channel] += 1;
            const auto grant = channelTokens_.constFind({channel, token});
            // The scripted empty reply comes first, even before the already-subscribed check.
            if (emptySubscribeReplies_.value(channel) > 0) {
                --emptySubscribeReplies_[channel];  // the reply keeps its id and nothing else
            } else if (session->channels.contains(channel)) {
                setError(reply, {realtime::ErrorCode::AlreadySubscribed, QStringLiteral("already subscribed"), false});
            } else if (auto failures = subscribeFailures_.find(channel);
                       failures != subscribeFailures_.end() && !failures->isEmpty()) {
                setError(reply, failures->takeFirst());
            } else if (channelTokensRequired_ && grant == channelTokens_.cend()) {
                setError(reply, {103, QStringLiteral("permission denied"), false});
            } else if (channelTokensRequired_ && grant->expired) {
                setError(reply, {realtime::ErrorCode::TokenExpired, QStringLiteral("token expired"), false});
            } else {
                // When tokens are not required, a matching grant still supplies its ttl; otherwise
                // the channel has no expiry.
                const std::chrono::seconds ttl = grant != channelTokens_.cend() ? grant->ttl : std::chrono::seconds(0);
                session->channels.insert(channel, Session::Channel{request.join_leave(), expiryAfter(ttl)});
                wire::SubscribeResult *result = reply.mutable_subscribe();
                result->set_expires(ttl.count() > 0);
                result->set_ttl(quint32(ttl.count()));
                // Any subscribe that asks to recover counts as a recovery request, whether or not
                // history lets it succeed.
                if (request.recover()) {
                    result->set_was_recovering(true);
                    recoveries_[channel].first += 1;
                }
                // The channel is offered as recoverable only when history is kept and the client
                // asked for it or recovery is forced.
                if (historySize_ > 0 && (request.recoverable() || forceRecovery_)) {
                    const Stream &kept = stream(channel);
                    result->set_recoverable(true);
                    result->set_epoch(toWire(kept.epoch));
                    result->set_offset(kept.top);
                    const quint64 since = request.offset();
                    // With empty history, oldest is top + 1, so a client at since == top recovers
                    // with no publications.
                    const quint64 oldest = kept.history.empty() ? kept.top + 1 : kept.history.front().offset();
                    // Recovered only when every publication after `since` is still kept.
                    if (request.recover() && fromWire(request.epoch()) == kept.epoch && since <= kept.top &&
                        since + 1 >= oldest) {
                        // Example with history of offsets 3 to 5 (top 5): since 2 gives 3 >= 3,
                        // recovered, sending 3, 4 and 5; since 1 gives 2 < 3, not recovered; since
                        // 6 fails the since <= top test.
                        result->set_recovered(true);
                        recoveries_[channel].second += 1;
                        for (const wire::Publication &publication : kept.history) {
                            if (publication.offset() > since) {
                                *result->add_publications() = publication;
                            }
                        }
                    }
                }
                const realtime::ClientInfo info = infoOf(*session);
                after.append([this, channel, info] {
                    Q_EMIT clientSubscribed(info.client, channel);
                    join(channel, info);
                });
            }
        } else if (command->has_unsubscribe()) {
            const QString channel = fromWire(command->unsubscribe().channel());
            // Unsubscribe always gets an empty success result, even when the session was not
            // subscribed; the signal and leave follow only when it was.
            reply.mutable_unsubscribe();
            if (session->channels.remove(channel)) {
                const realtime::ClientInfo info = infoOf(*session);
                after.append([this, channel, info] {
                    Q_EMIT clientUnsubscribed(info.client, channel);
                    leave(channel, info);
                });
            }
        } else if (command->has_refresh()) {
            ++refreshes_;
            const QString token = fromWire(command->refresh().token());
            // Any known connection token refreshes the session, not only the one it connected
            // with; an unknown one closes the socket.
            const auto grant = connectionTokens_.constFind(token);
            if (grant == connectionTokens_.cend()) {
                closeSession(session, realtime::DisconnectCode::InvalidToken, QStringLiteral("invalid token"));
                return;
            }
            if (grant->expired) {
                setError(reply, {realtime::ErrorCode::TokenExpired, QStringLiteral("token expired"), false});
            } else {
                // The new ttl counts from now; a ttl of 0 removes the session's expiry.
                session->expiresAt = expiryAfter(grant->ttl);
                wire::RefreshResult *result = reply.mutable_refresh();
                result->set_client(toWire(session->clientId));
                result->set_expires(grant->ttl.count() > 0);
                result->set_ttl(quint32(grant->ttl.count()));
            }
        } else if (command->has_sub_refresh()) {
            ++subRefreshes_;
            const QString channel = fromWire(command->sub_refresh().channel());
            const auto grant = channelTokens_.constFind({channel, fromWire(command->sub_refresh().token())});
            // Unlike subscribe, a sub-refresh always needs a channel grant, whatever
            // channelTokensRequired_ says.
            if (!session->channels.contains(channel)) {
                setError(reply, {realtime::ErrorCode::BadRequest, QStringLiteral("bad request"), false});
            } else if (grant == channelTokens_.cend()) {
                setError(reply, {103, QStringLiteral("permission denied"), false});
            } else if (grant->expired) {
                setError(reply, {realtime::ErrorCode::TokenExpired, QStringLiteral("token expired"), false});
            } else {
                session->channels[channel].expiresAt = expiryAfter(grant->ttl);
                wire::SubRefreshResult *result = reply.mutable_sub_refresh();
                result->set_expires(grant->ttl.count() > 0);
                result->set_ttl(quint32(grant->ttl.count()));
            }
        } else if (command->has_publish()) {
            // Client publishing is always refused with 103.
            setError(reply, {103, QStringLiteral("permission denied"), false});
        } else {
            setError(reply, {104, QStringLiteral("method not found"), false});
        }
        realtime::frame::append(out, reply);
    }
    // A frame of only pongs, or one read while stalled, produces no reply message.
    if (!out.isEmpty()) {
        session->socket->sendBinaryMessage(out);
    }
    for (const auto &step : after) {
        step();
    }
}

// --- pushes -------------------------------------------------------------------

void FakeRealtimeServer::pushToSubscribers(const QString &channel, const QByteArray &frame, bool joinLeave) {
    for (Session *session : std::as_const(sessions_)) {
        const auto it = session->channels.constFind(channel);
        // Join and leave frames skip subscribers that did not ask for them, but only when
        // pushJoinLeave_ is off; publication frames go to every subscriber.
        if (it == session->channels.cend() || (joinLeave && !pushJoinLeave_ && !it->joinLeave)) {
            continue;
        }
        session->socket->sendBinaryMessage(frame);
    }
}

FakeRealtimeServer::Stream &FakeRealtimeServer::stream(const QString &channel) {
    // Creates the stream on first use; resetHistory removes it, so the next use starts a fresh
    // epoch at offset 0.
    std::shared_ptr<Stream> &kept = streams_[channel];
    if (!kept) {
        kept = std::make_shared<Stream>();
    }
    return *kept;
}

void FakeRealtimeServer::resetHistory(const QString &channel) {
    streams_.remove(channel);
}

void FakeRealtimeServer::record(const QString &channel, wire::Publication &publication) {
    if (historySize_ <= 0) {
        return;
    }
    Stream &kept = stream(channel);
    // Offsets start at 1, because the counter is incremented before use. Recording happens before
    // the push frame is built, so subscribers receive the offset too.
    publication.set_offset(++kept.top);
    kept.history.push_back(publication);
    // Trims from the front: with historySize_ 3 and offsets 1 to 5, only 3, 4 and 5 remain.
    while (kept.history.size() > std::size_t(historySize_)) {
        kept.history.pop_front();
    }
}

void FakeRealtimeServer::publish(const QString &channel, const QByteArray &data,
                                 const std::optional<realtime::ClientInfo> &info) {
    wire::Push push;
    push.set_channel(toWire(channel));
    wire::Publication *publication = push.mutable_pub();
    publication->set_data(data.constData(), std::size_t(data.size()));
    if (info) {
        setInfo(publication->mutable_info(), *info);
    }
    record(channel, *publication);
    pushToSubscribers(channel, pushFrame(push), false);
}

// Each publication is its own Reply appended to one frame, numbered in list order.
void FakeRealtimeServer::publishBatch(const QString &channel, const QList<QByteArray> &data) {
    QByteArray frame;
    for (const QByteArray &item : data) {
        wire::Reply reply;
        wire::Push *push = reply.mutable_push();
        push->set_channel(toWire(channel));
        push->mutable_pub()->set_data(item.constData(), std::size_t(item.size()));
        record(channel, *push->mutable_pub());
        realtime::frame::append(frame, reply);
    }
    pushToSubscribers(channel, frame, false);
}

void FakeRealtimeServer::join(const QString &channel, const realtime::ClientInfo &info) {
    wire::Push push;
    push.set_channel(toWire(channel));
    setInfo(push.mutable_join()->mutable_info(), info);
    pushToSubscribers(channel, pushFrame(push), true);
}

void FakeRealtimeServer::leave(const QString &channel, const realtime::ClientInfo &info) {
    wire::Push push;
    push.set_channel(toWire(channel));
    setInfo(push.mutable_leave()->mutable_info(), info);
    pushToSubscribers(channel, pushFrame(push), true);
}

// The unsubscribe push goes out before the channel is removed from each session, because
// pushToSubscribers finds its recipients through those entries. No leave push or
// clientUnsubscribed signal follows.
void FakeRealtimeServer::unsubscribeAll(const QString &channel, quint32 code, const QString &reason) {
    wire::Push push;
    push.set_channel(toWire(channel));
    push.mutable_unsubscribe()->set_code(code);
    push.mutable_unsubscribe()->set_reason(toWire(reason));
    pushToSubscribers(channel, pushFrame(push), false);
    for (Session *session : std::as_const(sessions_)) {
        session->channels.remove(channel);
    }
}

void FakeRealtimeServer::disconnectAll(quint32 code, const QString &reason) {
    const auto sessions = sessions_;
    for (Session *session : sessions) {
        closeSession(session, code, reason);
    }
}

// The disconnect push is sent before the close, so the client can read the reconnect advice first.
void FakeRealtimeServer::pushDisconnectAll(quint32 code, const QString &reason, std::optional<bool> reconnect) {
    wire::Push push;
    push.mutable_disconnect()->set_code(code);
    push.mutable_disconnect()->set_reason(toWire(reason));
    if (reconnect) {
        push.mutable_disconnect()->set_reconnect(*reconnect);
    }
    const QByteArray frame = pushFrame(push);
    const auto sessions = sessions_;
    for (Session *session : sessions) {
        session->socket->sendBinaryMessage(frame);
        closeSession(session, code, reason);
    }
}

// The bytes are sent as given, to sessions that have not connected too.
void FakeRealtimeServer::sendRawToAll(const QByteArray &frame) {
    for (Session *session : std::as_const(sessions_)) {
        session->socket->sendBinaryMessage(frame);
    }
}

// Counts only sessions that completed connect; sockets still waiting to connect are left out.
int FakeRealtimeServer::connectionCount() const {
    int count = 0;
    for (const Session *session : sessions_) {
        count += session->connected ? 1 : 0;
    }
    return count;
}

// Client ids are listed in the order the sessions were accepted.
QStringList FakeRealtimeServer::subscribers(const QString &channel) const {
    QStringList out;
    for (const Session *session : sessions_) {
        if (session->channels.contains(channel)) {
            out.append(session->clientId);
        }
    }
    return out;
}
