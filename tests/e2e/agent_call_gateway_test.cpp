// The simulator's agent placing a call through the real gateway (run by with_janus.sh), with
// a client of our own gateway library in velmora's place: the agent announces the call, asks
// for control once it is accepted, receives a published screen, and after the grant sends
// its pointer pattern and one key over the call's TextRoom, then hangs up.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointF>
#include <QUuid>

#include "agent_call.h"
#include "fake_backend.h"
#include "gateway_harness.h"
#include "relvane/events/videoroom_events.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/transport/janus_transport.h"

namespace {

using namespace std::chrono_literals;
using namespace relvane;
using namespace relvane::testing;

class AgentCallGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = GatewayEnv::fromEnvironment();
        ASSERT_FALSE(env.url.isEmpty()) << "run through with_janus.sh";
        ASSERT_TRUE(backend.start());
        clientId = backend.addClient("Ada", "ada@velmora.test", "pw");
        agentId = backend.addAgent("Sam (Support)");
        conversationId = backend.addConversation("Support", {clientId}, {agentId});
        QObject::connect(&backend, &FakeBackend::published, [this](const QString &channel, const QJsonObject &p) {
            published.append({channel, p});
        });
    }

    std::optional<QJsonObject> lastOn(const QString &channel, const QString &key, const QString &value) const {
        for (auto it = published.rbegin(); it != published.rend(); ++it) {
            if (it->first == channel && it->second.value(key).toString() == value) {
                return it->second;
            }
        }
        return std::nullopt;
    }

    FakeCall &call() { return backend.store().calls[agent->callId()]; }

    void grant() {
        call().remoteControlEvents.append({{"event", "/remoteControlAccessGranted"}, {"callId", agent->callId()}});
    }

    GatewayEnv env;
    FakeBackend backend;
    qint64 clientId = 0, agentId = 0, conversationId = 0;
    QList<QPair<QString, QJsonObject>> published;
    std::unique_ptr<AgentCall> agent;
};

TEST_F(AgentCallGatewayTest, AcceptedCallAsksForControlSeesTheScreenMovesThePointerAndHangsUp) {
    AgentCall::Options options;
    options.gatewayUrl = env.url;
    options.localIp = env.clientIp;
    options.phrase = QStringLiteral(VELMORA_DEMO_ASSETS "/call-phrase.ogg");
    options.askControlAfter = 300ms;
    options.hangUpAfter = 500ms;
    agent = std::make_unique<AgentCall>(backend, options, conversationId, clientId, agentId);
    bool finished = false;
    QObject::connect(agent.get(), &AgentCall::finished, [&] { finished = true; });
    QStringList secrets;
    QObject::connect(agent.get(), &AgentCall::secretIssued,
                     [&](const QString &kind, const QString &value) { secrets << kind + " " + value; });
    agent->start();

    const QString conversation = "chat:" + QString::number(conversationId);
    ASSERT_TRUE(waitFor([&] { return lastOn(conversation, "event", "incoming_call").has_value(); }, 30s));
    const QJsonObject record = lastOn(conversation, "event", "incoming_call")->value("eventData").toObject();
    const QString uuid = record.value("uuid").toString();
    const QString pin = record.value("callPin").toString();
    EXPECT_EQ(uuid, agent->callId());
    EXPECT_EQ(record.value("endpoint").toString(), env.url) << "the client learns the gateway from the record";
    EXPECT_EQ(record.value("caller_name").toString(), "Sam (Support)");
    EXPECT_EQ(pin.size(), 6);
    // The values a test then looks for in the logs are the ones the client was given.
    EXPECT_EQ(secrets, QStringList({"call-pin " + pin, "gateway-token " + record.value("token").toString()}));
    EXPECT_EQ(call().status, "Ringing");

    // velmora accepts (the backend records it), shares its screen and opens the control channel.
    call().status = "Accepted";
    const QString callChannel = "chat:call:" + uuid;
    ASSERT_TRUE(waitFor([&] { return lastOn(callChannel, "status", "requestRemoteControl").has_value(); }, 30s));
    EXPECT_EQ(lastOn(callChannel, "status", "requestRemoteControl")->value("agentName").toString(), "Sam (Support)");

    Participant client(env, 440);
    ASSERT_TRUE(client.open());
    auto *screen = client.attach<JanusVideoRoomPlugin>();
    ASSERT_TRUE(screen);
    QObject::connect(screen, &JanusPlugin::typedEvents, screen, [screen](const TypedEvent &event) {
        if (event.dataAs<VideoRoomJoinedEvent>()) {
            [](JanusVideoRoomPlugin *p) -> QCoro::Task<void> {
                const SessionDescription offer = co_await p->createOffer(false);
                co_await p->configure(offer);
            }(screen);
        }
        if (event.jsep) {
            [](JanusVideoRoomPlugin *p, SessionDescription answer) -> QCoro::Task<void> {
                co_await p->handleRemoteJsep(answer);
            }(screen, *event.jsep);
        }
    });
    QObject picker;
    client.client().setScreenSourceChooser([](QObject *) -> QCoro::Task<std::optional<DesktopSource>> {
        co_return DesktopSource{QStringLiteral("screen:0"), QStringLiteral("Screen")};
    });
    const QJsonObject video{{"audio", false}, {"video", QJsonObject{{"mandatory", QJsonObject{}}}}};
    ASSERT_TRUE(settle(screen->initializeMediaDevices(video, true, &picker, {})));
    ASSERT_TRUE(settleVoid(screen->joinPublisher(uuid, QStringLiteral("Ada_screenshare"), pin)));
    ASSERT_TRUE(waitFor([&] { return agent->receivingScreen(); }, 30s)) << "the agent subscribes to the screen";

    auto *control = client.attach<JanusTextRoomPlugin>();
    ASSERT_TRUE(control);
    bool joined = false;
    QStringList commands;
    const QString username = "client-" + QUuid::createUuid().toString(QUuid::Id128);
    QObject::connect(control, &JanusPlugin::dataChannelStates, control, [&](DataChannelState state) {
        if (state == DataChannelState::Open) {
            const QJsonObject join{{"textroom", "join"}, {"transaction", "t1"},  {"room", uuid},
                                   {"pin", pin},         {"username", username}, {"display", "Velmora App"}};
            control->sendData(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        }
    });
    QObject::connect(control, &JanusPlugin::dataChannelMessages, control, [&](const DataChannelMessage &m) {
        const QJsonObject message = QJsonDocument::fromJson(m.text.toUtf8()).object();
        if (message.value("textroom").toString() == u"success" && message.contains("participants")) {
            joined = true;
        } else if (message.value("textroom").toString() == u"message" && message.value("from") != username) {
            commands.append(message.value("text").toString());
        }
    });
    ASSERT_TRUE(settleVoid(control->setup()));
    ASSERT_TRUE(waitFor([&] { return joined; }, 30s));

    grant();
    ASSERT_TRUE(waitFor([&] { return commands.size() == 6; }, 30s)) << commands.join("\n").toStdString();
    QList<QPointF> points;
    for (const QString &text : commands) {
        const QJsonObject command = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(command.value("type").toString(), "tactora");
        const QJsonObject params = command.value("params").toObject();
        if (command.value("action").toString() == u"mouseWheel") {
            EXPECT_EQ(params.value("deltaX").toDouble(), 0) << "the pattern scrolls nothing";
            EXPECT_EQ(params.value("deltaY").toDouble(), 0);
            points.append({params.value("x").toDouble(), params.value("y").toDouble()});
        }
    }
    ASSERT_EQ(points.size(), 5);
    for (const QPointF &p : points) {
        EXPECT_TRUE(p.x() >= 0.4 && p.x() <= 0.6 && p.y() >= 0.4 && p.y() <= 0.6) << "a small pattern at the centre";
    }
    EXPECT_EQ(QJsonDocument::fromJson(commands.last().toUtf8()).object().value("action").toString(), "pressArrowRight");

    ASSERT_TRUE(waitFor([&] { return finished; }, 30s));
    EXPECT_EQ(call().status, "Hangup");
    EXPECT_TRUE(lastOn(callChannel, "status", "Hangup").has_value());
}

TEST_F(AgentCallGatewayTest, AnUnansweredCallEndsAsNotAnswerAndADeclinedOneEndsQuietly) {
    AgentCall::Options options;
    options.gatewayUrl = env.url;
    options.localIp = env.clientIp;
    options.ringFor = 1s;
    agent = std::make_unique<AgentCall>(backend, options, conversationId, clientId, agentId);
    bool finished = false;
    QObject::connect(agent.get(), &AgentCall::finished, [&] { finished = true; });
    agent->start();
    ASSERT_TRUE(waitFor([&] { return finished; }, 30s));
    EXPECT_EQ(call().status, "Not Answer");
    EXPECT_TRUE(lastOn("chat:call:" + agent->callId(), "status", "Not Answer").has_value());
    published.clear();

    finished = false;
    options.ringFor = 30s;
    agent = std::make_unique<AgentCall>(backend, options, conversationId, clientId, agentId);
    QObject::connect(agent.get(), &AgentCall::finished, [&] { finished = true; });
    agent->start();
    ASSERT_TRUE(waitFor(
        [&] { return lastOn("chat:" + QString::number(conversationId), "event", "incoming_call").has_value(); }, 30s));
    call().status = "Rejected";  // velmora's reject, as "/endCall" records it
    ASSERT_TRUE(waitFor([&] { return finished; }, 30s));
    EXPECT_EQ(call().status, "Rejected");
    EXPECT_FALSE(lastOn("chat:call:" + agent->callId(), "status", "Hangup").has_value());
}

TEST_F(AgentCallGatewayTest, AnUnreachableGatewayCancelsTheCallWithoutRinging) {
    AgentCall::Options options;
    options.gatewayUrl = QStringLiteral("ws://127.0.0.1:9");  // nothing listens
    agent = std::make_unique<AgentCall>(backend, options, conversationId, clientId, agentId);
    bool finished = false;
    bool toldFailure = false;
    QObject::connect(agent.get(), &AgentCall::finished, [&] { finished = true; });
    QObject::connect(agent.get(), &AgentCall::failedToRing,
                     [&](qint64 conversation) { toldFailure = conversation == conversationId; });
    agent->start();
    ASSERT_TRUE(waitFor([&] { return finished; }, 60s));
    EXPECT_TRUE(toldFailure);
    EXPECT_FALSE(lastOn("chat:" + QString::number(conversationId), "event", "incoming_call").has_value());
    EXPECT_EQ(call().status, "Finished");
}

}  // namespace
