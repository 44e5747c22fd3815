#include <gtest/gtest.h>

#include <QSignalSpy>

#include "fake_janus_gateway.h"
#include "fake_webrtc_engine.h"
#include "manual_scheduler.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "test_util.h"

using namespace relvane;
using namespace relvane::testing;
using namespace std::chrono_literals;

namespace {

struct SessionFixture : ::testing::Test {
    FakeJanusGateway gateway;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeWebRtcEngine> engine = std::make_shared<FakeWebRtcEngine>();
    std::unique_ptr<JanusClient> client;

    WebSocketJanusTransport *transport() { return static_cast<WebSocketJanusTransport *>(client->transport()); }

    void makeClient(std::optional<QString> token = std::nullopt) {
        auto *t = new WebSocketJanusTransport(QUrl(gateway.url()), 60s, WebSocketJanusTransport::Options{}, clock);
        JanusClient::Options options;
        options.scheduler = clock;
        options.engine = engine;
        client = std::make_unique<JanusClient>(t, QList<IceServer>{}, token, options);
    }

    JanusSession *createSession() {
        auto outcome = start(client->createSession());
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        return outcome->value.value_or(nullptr);
    }

    template <typename T>
    std::shared_ptr<Outcome<T *>> attach(JanusSession *session) {
        auto outcome = start(session->attach<T>());
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        return outcome;
    }
};

TEST_F(SessionFixture, CreateAttachAndKeepaliveCarryTheTokenAndTheSessionId) {
    makeClient(QStringLiteral("gw-token"));
    JanusSession *session = createSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionId(), gateway.sessionId);
    EXPECT_TRUE(gateway.requestsOf(QStringLiteral("create")).first().value(QStringLiteral("session_id")).isNull());

    auto handle = attach<JanusAudioBridgePlugin>(session);
    ASSERT_TRUE(handle->value) << handle->errorText().toStdString();
    const QJsonObject attachRequest = gateway.requestsOf(QStringLiteral("attach")).first();
    EXPECT_EQ(attachRequest.value(QStringLiteral("plugin")).toString(), QStringLiteral("janus.plugin.audiobridge"));
    EXPECT_EQ(attachRequest.value(QStringLiteral("session_id")).toInteger(), gateway.sessionId);
    EXPECT_EQ((*handle->value)->handleId(), gateway.nextHandleId - 1);
    EXPECT_TRUE(session->pluginHandles().contains(*(*handle->value)->handleId()));

    // The first keepalive goes out 50 s after create, not before.
    clock->advance(49s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gateway.requestsOf(QStringLiteral("keepalive")).isEmpty());
    clock->advance(1s);
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("keepalive")).size() == 1; }));
    clock->advance(50s);
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("keepalive")).size() == 2; }));
    for (const QString &kind : {QStringLiteral("create"), QStringLiteral("attach"), QStringLiteral("keepalive")}) {
        EXPECT_EQ(gateway.requestsOf(kind).first().value(QStringLiteral("token")).toString(),
                  QStringLiteral("gw-token"))
            << kind.toStdString();
    }
}

TEST_F(SessionFixture, WithoutATokenNoRequestCarriesOne) {
    makeClient();
    JanusSession *session = createSession();
    ASSERT_TRUE(session && session->sessionId());
    attach<JanusTextRoomPlugin>(session);
    clock->advance(50s);
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("keepalive")).size() == 1; }));
    for (const QJsonObject &r : gateway.requests()) {
        EXPECT_FALSE(r.contains(QStringLiteral("token")));
    }
}

TEST_F(SessionFixture, AGatewayErrorOnCreateIsAFailureTheCallerHears) {
    gateway.setHandler([&](const QJsonObject &r, const FakeJanusGateway::Reply &reply) {
        if (r.value(QStringLiteral("janus")).toString() == QLatin1String("create")) {
            reply({{QStringLiteral("janus"), QStringLiteral("error")},
                   {QStringLiteral("transaction"), r.value(QStringLiteral("transaction"))},
                   {QStringLiteral("error"),
                    QJsonObject{{QStringLiteral("code"), 403},
                                {QStringLiteral("reason"), QStringLiteral("Unauthorized request")}}}});
            return;
        }
        gateway.defaultReply(r, reply);
    });
    makeClient(QStringLiteral("wrong"));
    QSignalSpy failed(client.get(), &JanusClient::sessionCreateFailed);
    JanusSession *session = createSession();
    ASSERT_TRUE(session);  // the session is returned, without id
    EXPECT_FALSE(session->sessionId());
    EXPECT_FALSE(session->isKeepAliveRunning());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().at(1).toString().contains(QStringLiteral("Unauthorized request")));
    EXPECT_TRUE(session->createError().contains(QStringLiteral("403")));

    auto handle = attach<JanusAudioBridgePlugin>(session);
    EXPECT_FALSE(handle->value);
    EXPECT_TRUE(gateway.requestsOf(QStringLiteral("attach")).isEmpty());
    clock->advance(120s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gateway.requestsOf(QStringLiteral("keepalive")).isEmpty());
}

TEST_F(SessionFixture, AnUnreachableGatewayFailsCreateWithTheConnectionText) {
    gateway.stopListening();
    makeClient();
    QSignalSpy failed(client.get(), &JanusClient::sessionCreateFailed);
    JanusSession *session = createSession();
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->sessionId());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().at(1).toString().startsWith(
        QStringLiteral("Connection to given url can't be established\n reason:-")));
}

TEST_F(SessionFixture, AnAttachTheGatewayRefusesFailsAndLeavesNoHandle) {
    makeClient();
    JanusSession *session = createSession();
    gateway.setHandler([&](const QJsonObject &r, const FakeJanusGateway::Reply &reply) {
        reply({{QStringLiteral("janus"), QStringLiteral("error")},
               {QStringLiteral("transaction"), r.value(QStringLiteral("transaction"))},
               {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 460},
                                                     {QStringLiteral("reason"), QStringLiteral("No such plugin")}}}});
    });
    auto handle = attach<JanusVideoRoomPlugin>(session);
    EXPECT_FALSE(handle->value);
    EXPECT_TRUE(handle->errorText().contains(QStringLiteral("No such plugin")));
    EXPECT_TRUE(session->pluginHandles().isEmpty());
}

TEST_F(SessionFixture, KeepalivesThatGoUnansweredReportTheSessionLost) {
    makeClient();
    JanusSession *session = createSession();
    QSignalSpy lost(session, &JanusSession::lost);
    gateway.setHandler([](const QJsonObject &, const FakeJanusGateway::Reply &) {});
    auto pump = [] { waitFor([] { return false; }, 50ms); };
    clock->advance(50s);
    for (int step = 0; step < 30 && lost.count() == 0; ++step) {
        pump();
        clock->advance(10s);
    }
    ASSERT_TRUE(waitFor([&] { return lost.count() == 1; }));
    EXPECT_FALSE(session->isKeepAliveRunning());
    clock->advance(400s);  // keepalives already under way finish their attempts
    pump();
    const auto sent = gateway.requestsOf(QStringLiteral("keepalive")).size();
    clock->advance(400s);
    pump();
    EXPECT_EQ(gateway.requestsOf(QStringLiteral("keepalive")).size(), sent);
}

TEST_F(SessionFixture, AfterAReconnectTheSessionIsClaimedAndItsHandlesKeepHearing) {
    makeClient();
    JanusSession *session = createSession();
    auto handle = attach<JanusAudioBridgePlugin>(session);
    ASSERT_TRUE(handle->value);
    JanusAudioBridgePlugin *bridge = *handle->value;
    QSignalSpy reclaimed(session, &JanusSession::reclaimed);
    QSignalSpy messages(bridge, &JanusPlugin::handleMessages);

    gateway.dropClients();
    ASSERT_TRUE(waitFor([&] { return !transport()->isConnected(); }));
    clock->advance(2s);
    ASSERT_TRUE(waitFor([&] { return reclaimed.count() == 1; }));
    const QJsonObject claim = gateway.requestsOf(QStringLiteral("claim")).first();
    EXPECT_EQ(claim.value(QStringLiteral("session_id")).toInteger(), gateway.sessionId);

    gateway.push(
        {{QStringLiteral("janus"), QStringLiteral("event")},
         {QStringLiteral("sender"), *bridge->handleId()},
         {QStringLiteral("plugindata"),
          QJsonObject{{QStringLiteral("plugin"), QStringLiteral("janus.plugin.audiobridge")},
                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("audiobridge"), QStringLiteral("talking")},
                                                           {QStringLiteral("id"), 3}}}}}});
    ASSERT_TRUE(waitFor([&] { return messages.count() == 1; }));
}

TEST_F(SessionFixture, ASessionTheGatewayDroppedWithTheConnectionIsReportedLost) {
    makeClient();
    JanusSession *session = createSession();
    QSignalSpy lost(session, &JanusSession::lost);
    gateway.knowsSessionsAfterReconnect = false;
    gateway.dropClients();
    ASSERT_TRUE(waitFor([&] { return !transport()->isConnected(); }));
    clock->advance(2s);
    ASSERT_TRUE(waitFor([&] { return lost.count() == 1; }));
    EXPECT_TRUE(lost.first().at(0).toString().contains(QStringLiteral("458")));
    EXPECT_TRUE(session->isLost());
}

TEST_F(SessionFixture, DisposingClosesTheSocketAndSendsNothing) {
    makeClient();
    JanusSession *session = createSession();
    auto handle = attach<JanusAudioBridgePlugin>(session);
    const int before = static_cast<int>(gateway.requests().size());
    auto disposed = startVoid((*handle->value)->dispose());
    ASSERT_TRUE(waitFor([&] { return disposed->done; }));
    EXPECT_TRUE(session->pluginHandles().isEmpty());  // a disposed handle leaves the map
    EXPECT_TRUE(engine->last()->closed);
    session->dispose();
    ASSERT_TRUE(waitFor([&] { return gateway.openClients() == 0; }));
    clock->advance(100s);
    QCoreApplication::processEvents();
    EXPECT_EQ(gateway.requests().size(), before);
    EXPECT_EQ(gateway.connectionCount(), 1);
}

}  // namespace
