// Connection life of the real-time client against the fake server.
#include "client_probe.h"
#include "realtime_fixture.h"

#include "realtime/frame_codec.h"
#include "realtime/proto/client_protocol.pb.h"

#include <QCoro/QCoroTask>
#include <QMutex>

#include <stdexcept>

namespace realtime_test {
namespace {

using realtime::ClientState;
namespace DisconnectCode = realtime::DisconnectCode;

// Checks what the connect command carries and that only the protobuf subprotocol is offered; the
// client's id is the one the server assigned.
TEST_F(RealtimeTest, ConnectsWithTokenNameAndVersion) {
    realtime::Client *client = makeClient();
    client->connect();
    ASSERT_TRUE(connected(client));

    ASSERT_EQ(server.connects().size(), 1);
    const auto connect = server.connects().first();
    EXPECT_EQ(connect.token, kToken);
    EXPECT_EQ(connect.user, QStringLiteral("42"));
    EXPECT_EQ(connect.name, QStringLiteral("velmora"));
    EXPECT_EQ(connect.version, QStringLiteral("1.2.3"));
    EXPECT_EQ(server.lastRequestedSubprotocols(), QStringList{QStringLiteral("centrifuge-protobuf")});
    EXPECT_EQ(client->clientId(), connect.clientId);
    // The states recorded are exactly Connecting then Connected, with no other change in between.
    EXPECT_EQ(recorder.states, (QList<ClientState>{ClientState::Connecting, ClientState::Connected}));
}

TEST_F(RealtimeTest, AnswersPingsAndStaysConnected) {
    server.setPingInterval(1s);
    realtime::Client *client = makeClient();
    client->connect();
    ASSERT_TRUE(connected(client));
    // With pings every second, two pongs on one connection show the client answers them without
    // reconnecting.
    ASSERT_TRUE(waitUntil([this] { return server.pongCount() >= 2; }, 15s));
    EXPECT_EQ(client->state(), ClientState::Connected);
    EXPECT_EQ(server.connects().size(), 1);
}

TEST_F(RealtimeTest, MissingPingsTriggerAReconnect) {
    server.setPingInterval(1s);
    auto config = fastConfig();
    // Once pings stop, the client waits the ping interval plus this 300 ms before treating the
    // connection as dead and reconnecting with the NoPing code.
    config.maxServerPingDelay = 300ms;
    realtime::Client *client = makeClient(config);
    client->connect();
    ASSERT_TRUE(connected(client));

    server.setPingsEnabled(false);
    ASSERT_TRUE(waitUntil([this] { return recorder.connectingCodes.contains(DisconnectCode::NoPing); }, 15s));
    server.setPingsEnabled(true);
    ASSERT_TRUE(waitUntil([this] { return server.connects().size() >= 2; }, 15s));
    EXPECT_TRUE(connected(client));
}

// The server's reconnect advice decides where it gives one (a disconnect push's
// "reconnect", or a close reason of the older JSON form); otherwise close codes
// 3000-3499 and 4000-4499 (and plain transport closes) ask for a reconnect and
// the rest of 3000-4999 are final.
TEST_F(RealtimeTest, ReconnectsOrStopsAccordingToTheAdviceOrElseTheCloseCode) {
    // A close code, whether it comes as a disconnect push or a close frame, whether a reconnect is
    // expected, and the server's advice if it gives any.
    struct Case {
        quint32 code;
        bool viaPush;
        bool reconnects;
        std::optional<bool> advice = std::nullopt;
    };
    // Advice wins over the code: {3001, false, false, false} stops despite a code in the reconnect
    // range, and {InvalidToken, false, true, true} reconnects despite a final code; rows without
    // advice follow the ranges.
    const QList<Case> cases = {
        {DisconnectCode::ForceReconnect, false, true},
        {4000, false, true},
        {1001, false, true},
        {DisconnectCode::Expired, true, true},
        {DisconnectCode::ForceNoReconnect, false, false},
        {DisconnectCode::InvalidToken, false, false},
        {4500, false, false},
        {3505, true, false},
        {DisconnectCode::ForceNoReconnect, true, true, true},
        {3001, true, false, false},
        {4000, true, false, false},
        {3001, false, false, false},
        {DisconnectCode::InvalidToken, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.viaPush ? " via push" : " via close frame")
                                        << " advice " << (c.advice ? (*c.advice ? "reconnect" : "stay") : "none"));
        realtime::Client *client = makeClient();
        client->connect();
        ASSERT_TRUE(connected(client));
        const auto connectsBefore = server.connects().size();
        recorder = Recorder{};  // same object, so the client stays watched

        if (c.viaPush) {
            server.pushDisconnectAll(c.code, QStringLiteral("test"), c.advice);
        } else if (c.advice) {
            // The older JSON form of the close reason, with the reconnect flag as a JSON boolean.
            server.disconnectAll(c.code, QStringLiteral(R"({"reason":"test","reconnect":%1})")
                                             .arg(*c.advice ? QStringLiteral("true") : QStringLiteral("false")));
        } else {
            server.disconnectAll(c.code, QStringLiteral("test"));
        }
        if (c.reconnects) {
            ASSERT_TRUE(waitUntil([&] { return server.connects().size() > connectsBefore; }));
            EXPECT_TRUE(connected(client));
            // A code under 3000, such as 1001, counts as a plain transport close and is reported
            // as TransportClosed, not as itself.
            const quint32 expected = c.code >= 3000 ? c.code : DisconnectCode::TransportClosed;
            EXPECT_EQ(recorder.connectingCodes, QList<quint32>{expected});
        } else {
            ASSERT_TRUE(waitUntil([&] { return client->state() == ClientState::Disconnected; }));
            EXPECT_EQ(recorder.disconnectedCodes, QList<quint32>{c.code});
            testing_support::spin(300ms);  // longer than the back-off: nothing comes back
            EXPECT_EQ(server.connects().size(), connectsBefore);
        }
        // A client that reconnected is stopped so its later connects don't add to the next case's
        // counts.
        client->disconnect();
    }
}

TEST_F(RealtimeTest, KeepsRetryingWhileTheServerIsDown) {
    // The port is kept so the server can listen again on the same port the client keeps trying.
    const quint16 port = server.port();
    server.close();
    realtime::Client *client = makeClient();
    client->connect();
    testing_support::spin(400ms);  // several attempts against a closed port
    EXPECT_EQ(client->state(), ClientState::Connecting);

    ASSERT_TRUE(server.listen(port));
    EXPECT_TRUE(connected(client));
}

// The first connect is refused for the expired token and reported as TokenExpired; the getter is
// then called once and its token is accepted.
TEST_F(RealtimeTest, ExpiredConnectTokenIsRefreshedThroughTheGetter) {
    server.expireConnectionToken(kToken);
    server.addConnectionToken(QStringLiteral("fresh"), QStringLiteral("42"));
    int calls = 0;
    auto config = fastConfig();
    config.getToken = [&calls]() -> QCoro::Task<QString> {
        ++calls;
        co_return QStringLiteral("fresh");
    };
    realtime::Client *client = makeClient(config);
    client->connect();
    ASSERT_TRUE(connected(client));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(server.refusedConnects(), 1);
    EXPECT_EQ(server.connects().constLast().token, QStringLiteral("fresh"));
    ASSERT_FALSE(recorder.errors.isEmpty());
    EXPECT_EQ(recorder.errors.first().code, realtime::ErrorCode::TokenExpired);
}

// The token lives 1 s. With no token set, the getter supplies the first one and each refresh, so
// two refreshes mean at least three calls; the only connecting code, ConnectCalled, shows the
// connection was never dropped.
TEST_F(RealtimeTest, TokenWithTtlIsRefreshedBeforeItExpires) {
    server.addConnectionToken(QStringLiteral("short-lived"), QStringLiteral("42"), {}, 1s);
    int calls = 0;
    auto config = fastConfig();
    config.token.clear();  // the first token comes from the getter too
    config.getToken = [&calls]() -> QCoro::Task<QString> {
        ++calls;
        co_return QStringLiteral("short-lived");
    };
    realtime::Client *client = makeClient(config);
    client->connect();
    ASSERT_TRUE(connected(client));
    ASSERT_TRUE(waitUntil([this] { return server.refreshCount() >= 2; }, 15s));
    EXPECT_GE(calls, 3);
    EXPECT_EQ(server.connects().size(), 1);  // never closed for expiry
    EXPECT_TRUE(recorder.connectingCodes == QList<quint32>{DisconnectCode::ConnectCalled});
}

// The first getter call throws, is reported once as TokenFetchFailed and is retried; the second
// returns kToken and connects; after kToken expires and the server forces a reconnect, the next
// call returns an empty string, which ends in Disconnected with Unauthorized.
TEST_F(RealtimeTest, TokenGetterOutcomes) {
    // A throwing getter is retried; an empty token means "may not connect".
    int calls = 0;
    auto config = fastConfig();
    config.token.clear();
    config.getToken = [&calls]() -> QCoro::Task<QString> {
        if (++calls == 1) {
            throw std::runtime_error("offline");
        }
        co_return calls == 2 ? kToken : QString();
    };
    realtime::Client *client = makeClient(config);
    client->connect();
    ASSERT_TRUE(connected(client));
    EXPECT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ(recorder.errors.first().code, realtime::ErrorCode::TokenFetchFailed);

    server.expireConnectionToken(kToken);
    server.disconnectAll(DisconnectCode::ForceReconnect, QStringLiteral("test"));
    ASSERT_TRUE(waitUntil([client] { return client->state() == ClientState::Disconnected; }));
    EXPECT_EQ(recorder.disconnectedCodes, QList<quint32>{DisconnectCode::Unauthorized});
}

TEST_F(RealtimeTest, ConnectErrorsRetryWhenTemporaryAndStopWhenNot) {
    // The third field marks the error temporary, so the client retries and the second connect
    // succeeds.
    server.failNextConnect({100, QStringLiteral("internal server error"), true});
    realtime::Client *client = makeClient();
    client->connect();
    ASSERT_TRUE(connected(client));
    EXPECT_EQ(server.refusedConnects(), 1);

    client->disconnect();
    // The same kind of error marked not temporary ends the client in Disconnected with the
    // server's code, 101.
    server.failNextConnect({101, QStringLiteral("unauthorized"), false});
    client->connect();
    ASSERT_TRUE(waitUntil([client] { return client->state() == ClientState::Disconnected; }));
    EXPECT_EQ(recorder.disconnectedCodes.constLast(), 101u);
}

// A server that accepts and drops at once gets ever longer pauses; the back-off
// starts over only once a connection has lasted.
TEST_F(RealtimeTest, BackoffResetsOnlyAfterAConnectionHasLasted) {
    auto config = fastConfig();
    config.minReconnectDelay = 10ms;
    config.maxReconnectDelay = 40ms;
    config.stableConnectionTime = 300ms;
    realtime::Client *client = makeClient(config);
    int drops = 6;
    // The server drops each of the first six connections; the drop is queued so it happens after
    // the connect reply has gone out, and the seventh connection is kept.
    QObject::connect(&server, &FakeRealtimeServer::clientConnected, &server, [this, &drops] {
        if (drops-- > 0) {
            QMetaObject::invokeMethod(
                &server, [this] { server.disconnectAll(DisconnectCode::ForceReconnect, QStringLiteral("flap")); },
                Qt::QueuedConnection);
        }
    });
    client->connect();
    ASSERT_TRUE(waitUntil([this] { return server.connects().size() == 7; }));
    ASSERT_TRUE(connected(client));
    // Each drop right after connecting adds one back-off step, and none is reset because no
    // connection lasted 300 ms.
    EXPECT_EQ(realtime::ClientProbe::reconnectAttempts(*client), 6);  // one step further per drop

    // Once the seventh connection has lasted stableConnectionTime, the attempt count falls back to
    // 0 without any new connect.
    ASSERT_TRUE(waitUntil([client] { return realtime::ClientProbe::reconnectAttempts(*client) == 0; }));
    EXPECT_EQ(server.connects().size(), 7);
}

// Replies that carry only their id are protocol errors, not successes: the
// client tries again.
TEST_F(RealtimeTest, RepliesWithoutAResultAreProtocolErrorsAndAreRetried) {
    // The next connect reply and the next subscribe reply carry only their ids.
    server.answerNextConnectEmpty();
    server.answerNextSubscribeEmpty(kChannel);
    realtime::Client *client = makeClient();
    QStringList connectedAs;
    QObject::connect(client, &realtime::Client::connected, [&connectedAs](const QString &id) { connectedAs << id; });
    realtime::Subscription *subscription = subscribe(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));

    // The empty connect reply must not emit connected; only the id from the first connect the
    // server recorded is seen.
    EXPECT_EQ(connectedAs, QStringList{server.connects().constFirst().clientId});  // only the real connect counted
    // One subscribe got the empty reply, the second the real one.
    EXPECT_EQ(server.subscribeCount(kChannel), 2);
    int protocolErrors = 0;
    for (const realtime::Error &e : recorder.errors) {
        protocolErrors += e.code == realtime::ErrorCode::ProtocolError ? 1 : 0;
    }
    // One protocol error for the empty connect reply and one for the empty subscribe reply.
    EXPECT_EQ(protocolErrors, 2);
}

// Server-given intervals arrive as 32-bit seconds. Refreshes come ahead of expiry,
// long lives are kept (QTimer alone wraps above ~24.8 days), and absurd ping
// intervals are bounded instead of switching the watchdog off or firing at once.
TEST_F(RealtimeTest, ServerGivenIntervalsScheduleBoundedTimelyWaits) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // A token lifetime and the window in which the client's refresh must be due.
    struct Case {
        const char *name;
        seconds ttl;
        milliseconds earliest;
        milliseconds latest;
    };
    constexpr seconds kDay = std::chrono::hours(24);
    // 4294968 s is 4294968000 ms; less 2^32 (4294967296) that leaves 704 ms, the 0.7 s in the
    // row's name. The thirty-day row is far above the ~24.8-day limit of an int of ms.
    const QList<Case> cases = {
        {"two minutes: at four fifths", 120s, 90s, 96s},
        {"an hour: a minute ahead", 3600s, 3530s, 3540s},
        {"thirty days", 30 * kDay, 30 * kDay - 70s, 30 * kDay - 60s},
        {"4294968 s (wraps to 0.7 s in an int of ms)", 4294968s, 4294968s - 70s, 4294968s - 60s},
    };
    QList<realtime::Client *> clients;
    for (const Case &c : cases) {
        const QString token = QString::fromLatin1(c.name);
        server.addConnectionToken(token, QStringLiteral("42"), {}, c.ttl);
        auto config = fastConfig();
        config.token = token;
        config.getToken = [token]() -> QCoro::Task<QString> { co_return token; };
        clients.append(makeClient(config));
        clients.constLast()->connect();
        ASSERT_TRUE(connected(clients.constLast()));
    }
    // A wait that had wrapped to under a second would have fired a refresh by now.
    testing_support::spin(1s);  // longer than any wrapped-around wait
    // No refresh yet; the timers are read instead of waited on, since they run for minutes to
    // days.
    EXPECT_EQ(server.refreshCount(), 0);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const milliseconds due = realtime::ClientProbe::refreshDue(*clients[i]);
        EXPECT_GE(due, cases[i].earliest);
        EXPECT_LE(due, cases[i].latest);
    }
    for (realtime::Client *client : clients) {
        client->disconnect();
    }

    // 4294966 s of ping plus 300 ms wraps below zero (watchdog off), 4294967 s to 4 ms.
    for (const seconds ping : {4294966s, 4294967s}) {
        SCOPED_TRACE(testing::Message() << "ping interval " << ping.count() << " s");
        // 4294966 s plus 300 ms is 4294966300 ms, which goes negative in a 32-bit int; 4294967 s
        // plus 300 ms is 4294967300 ms, which wraps to 4 ms.
        server.setPingInterval(ping);
        auto config = fastConfig();
        config.maxServerPingDelay = 300ms;
        realtime::Client *client = makeClient(config);
        client->connect();
        ASSERT_TRUE(connected(client));
        const auto connects = server.connects().size();
        testing_support::spin(500ms);
        EXPECT_EQ(server.connects().size(), connects);
        EXPECT_EQ(client->state(), ClientState::Connected);
        const milliseconds due = realtime::ClientProbe::pingDue(*client);
        // Either interval is capped to an hour, plus at most the 300 ms allowance, instead of
        // turning the watchdog off or firing at once.
        EXPECT_GT(due, std::chrono::minutes(59));
        EXPECT_LE(due, milliseconds(std::chrono::hours(1)) + 300ms);
        client->disconnect();
    }
}

TEST_F(RealtimeTest, UnansweredCommandTimesOutAndReconnects) {
    auto config = fastConfig();
    // A command unanswered for 300 ms ends the connection with the RequestTimeout code.
    config.timeout = 300ms;
    realtime::Client *client = makeClient(config);
    client->connect();
    ASSERT_TRUE(connected(client));

    // The stalled server leaves the subscribe unanswered; once it answers again, the subscription
    // succeeds on a new connection.
    server.setStalled(true);
    realtime::Subscription *subscription = subscribe(client);
    ASSERT_TRUE(waitUntil([this] { return recorder.connectingCodes.contains(DisconnectCode::RequestTimeout); }));
    server.setStalled(false);
    EXPECT_TRUE(subscribed(subscription));
    EXPECT_GE(server.connects().size(), 2);
}

TEST_F(RealtimeTest, UnansweredConnectIsRetried) {
    server.setStalled(true);
    auto config = fastConfig();
    config.timeout = 300ms;
    realtime::Client *client = makeClient(config);
    client->connect();
    // With connect replies held, each attempt times out after 300 ms and another follows, keeping
    // the client in Connecting.
    testing_support::spin(700ms);  // at least one attempt has timed out
    EXPECT_EQ(client->state(), ClientState::Connecting);
    server.setStalled(false);
    EXPECT_TRUE(connected(client));
}

// Collects warnings of the client's logging category.
class WarningCapture {
public:
    // Becomes the Qt message handler for its lifetime and puts the previous one back on
    // destruction. active_ is a single static pointer, so only one instance at a time can record.
    WarningCapture() {
        active_ = this;
        previous_ = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() {
        qInstallMessageHandler(previous_);
        active_ = nullptr;
    }
    QStringList lines() const {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    // Records only warnings of the "velmora.realtime" category; messages of other types or
    // categories are not recorded. The mutex guards lines_ because Qt may call the handler on any
    // thread.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (active_ != nullptr && type == QtWarningMsg && qstrcmp(context.category, "velmora.realtime") == 0) {
            QMutexLocker lock(&active_->mutex_);
            active_->lines_.append(message);
        }
    }
    static inline WarningCapture *active_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList lines_;
};

TEST_F(RealtimeTest, MalformedFrameIsDroppedWithAWarningAndTheConnectionGoesOn) {
    realtime::Client *client = makeClient();
    realtime::Subscription *subscription = subscribe(client);
    client->connect();
    ASSERT_TRUE(subscribed(subscription));

    WarningCapture warnings;
    // A good publication followed by a cut one: the frame goes as a whole.
    realtime::wire::Reply reply;
    reply.mutable_push()->set_channel(kChannel.toStdString());
    reply.mutable_push()->mutable_pub()->set_data("{\"n\":0}");
    QByteArray frame;
    realtime::frame::append(frame, reply);
    // A valid frame followed by the same frame cut by 3 bytes, sent in one write; the n:0
    // publication in it is never delivered, while the n:1 publication sent after it is.
    server.sendRawToAll(frame + frame.left(frame.size() - 3));
    server.publish(kChannel, R"({"n":1})");

    ASSERT_TRUE(waitUntil([this] { return !recorder.publications.isEmpty(); }));
    EXPECT_EQ(recorder.publications.size(), 1);
    EXPECT_EQ(recorder.publications.first().data, QByteArray(R"({"n":1})"));
    // Exactly one warning, mentioning "malformed", for the dropped chunk.
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines().first().contains(QStringLiteral("malformed")));
    EXPECT_EQ(client->state(), ClientState::Connected);
    // The client stays on its first connection.
    EXPECT_EQ(server.connects().size(), 1);
}

TEST_F(RealtimeTest, ReadyWaitsForTheConnectionOrFails) {
    realtime::Client *client = makeClient();
    // ready() throws at once on a client that was never told to connect.
    EXPECT_THROW(testing_support::await(client->ready(1s)), realtime::RealtimeException);  // never asked to connect

    client->connect();
    EXPECT_NO_THROW(testing_support::await(client->ready(10s)));

    client->disconnect();
    server.close();
    client->connect();
    try {
        // With the server closed, the client keeps trying, so ready() ends with a Timeout error
        // after 200 ms.
        testing_support::await(client->ready(200ms));
        FAIL() << "ready() returned without a server";
    } catch (const realtime::RealtimeException &e) {
        EXPECT_EQ(e.error().code, realtime::ErrorCode::Timeout);
    }
}

// Records how a ready() that the test does not await ended.
QCoro::Task<void> recordReady(QCoro::Task<void> ready, std::shared_ptr<std::optional<quint32>> ended) {
    // The shared slot stays valid however late the wait ends; it stays empty if ready() completes
    // without an error.
    try {
        co_await std::move(ready);
    } catch (const realtime::RealtimeException &e) {
        *ended = e.error().code;
    }
}

TEST_F(RealtimeTest, ReadyEndsWhenTheClientIsDestroyedWhileItWaits) {
    realtime::Client *client = makeClient();
    server.close();
    client->connect();
    auto ended = std::make_shared<std::optional<quint32>>();
    // The coroutine is started but not awaited, so the wait is still pending when the client goes.
    recordReady(client->ready(60s), ended);

    // Clearing the fixture's clients destroys this client while ready() waits up to 60 s; the wait
    // must end with TransportClosed, not hang.
    clients.clear();
    ASSERT_TRUE(waitUntil([&] { return ended->has_value(); }, 5s)) << "the wait never ended";
    EXPECT_EQ(**ended, realtime::ErrorCode::TransportClosed);
}

TEST_F(RealtimeTest, AsynchronousServerMessageReachesTheClient) {
    realtime::Client *client = makeClient();
    QList<QByteArray> messages;
    QObject::connect(client, &realtime::Client::message, [&messages](const QByteArray &m) { messages.append(m); });
    client->connect();
    ASSERT_TRUE(connected(client));

    realtime::wire::Reply reply;
    // A push not tied to any channel; its data arrives through the client's message signal.
    reply.mutable_push()->mutable_message()->set_data("hello");
    QByteArray frame;
    realtime::frame::append(frame, reply);
    server.sendRawToAll(frame);
    ASSERT_TRUE(waitUntil([&messages] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.first(), QByteArray("hello"));
}

}  // namespace
}  // namespace realtime_test
