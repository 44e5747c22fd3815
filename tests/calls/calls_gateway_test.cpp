// Calls end to end: the engine with its real collaborators (backend facade against the fake
// backend, per-call channel against the fake real-time server, voice against the real
// gateway in a private network), and an agent on the gateway client in the same room.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/audio_bridge_voice.h"
#include "blocs/voip/auth_repository_call_backend.h"
#include "blocs/voip/connectivity_source.h"
#include "blocs/voip/realtime_call_status_channel.h"
#include "blocs/voip/voice_quality_watch.h"
#include "blocs/voip/voip_cubit.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "fake_realtime_server.h"
#include "gateway_agent.h"
#include "tone_probe.h"

namespace calls_test {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

constexpr int kClientTone = 440;
constexpr int kAgentTone = 660;
const QString kPin = QStringLiteral("7319");
const QString kRealtimeToken = QStringLiteral("rt-connection-token");

class FakeConnectivity : public ConnectivitySource {
public:
    QStringList results{QStringLiteral("ethernet")};
    QCoro::Task<QStringList> current() override { co_return results; }
    void change(const QStringList &next) {
        results = next;
        Q_EMIT changed(next);
    }
};

class CallsGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        url = qEnvironmentVariable("JANUS_TEST_URL");
        clientIp = qEnvironmentVariable("JANUS_TEST_CLIENT_IP");
        ASSERT_FALSE(url.isEmpty()) << "run through tests/support/janus/scripts/with_janus.sh";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(backend.start());
        ASSERT_TRUE(realtime.listen(0));
        clientId = backend.addClient("Ada Client", "ada@example.test", "pass-word");
        agentId = backend.addAgent("Agnes Agent");
        conversationId = backend.addConversation("Support", {clientId}, {agentId});
        tokens = backend.issueTokens(clientId);
        backend.store().chatServiceUrl = realtime.url().toString();
        backend.scriptReply("/getChatConnectToken", FakeReply::data(QJsonObject{{"token", kRealtimeToken}}), -1);
        realtime.addConnectionToken(kRealtimeToken, QString::number(clientId));
        realtime.setChannelTokensRequired(false);

        dio =
            std::make_unique<DioClient>(DioClientOptions{20s, ConnectivityService::fromFunction([] { return true; })});
        dio->hooks().defaultBaseUrlProvider = [this] { return backend.baseUrl(); };
        dio->hooks().accessTokenProvider = [this]() -> std::optional<QString> { return tokens.accessToken; };
        dio->hooks().refreshTokenProvider = [this]() -> std::optional<QString> { return tokens.refreshToken; };
        repository = std::make_unique<AuthRepository>(*dio, LoggerRepository::instance());
        calls = std::make_unique<CallCubit>(*repository, LoggerRepository::instance(),
                                            []() -> QCoro::Task<QString> { co_return QStringLiteral("desktop-1"); });
        calls->emit(CallState{});
        callBackend = std::make_unique<AuthRepositoryCallBackend>(*repository, *calls);
        remoteControl = std::make_unique<RejectingRemoteControl>(*callBackend);

        AudioBridgeVoice::Options voiceOptions;
        voiceOptions.engine = [this] {
            relvane::IceSettings ice;
            ice.localAddresses = {clientIp};
            relvane::gst::PlayoutSettings playout;
            playout.audioSink = pcmSinkFor(clientHears());
            relvane::CaptureSettings capture;
            capture.microphone =
                QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(kClientTone);
            return std::make_shared<relvane::gst::GstWebRtcEngine>(ice, playout, capture);
        };
        voiceOptions.hasMicrophone = [this] { return microphone; };
        voiceOptions.gatewayGrace = 2s;
        voice = std::make_unique<AudioBridgeVoice>(voiceOptions);
        channel = std::make_unique<RealtimeCallStatusChannel>(RealtimeCallStatusChannel::Services{
            [] { return true; },
            [this] { return repository->getChatServiceHost(); },
            [this] { return repository->getChatConnectToken(); },
            [this](QString name) { return repository->getChatSubscriptionToken(std::move(name)); },
            [](const QString &) {},
            [](const QString &) {},
        });

        VoipCubit::Services s;
        s.callCubit = calls.get();
        s.backend = callBackend.get();
        s.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("desktop-1"); };
        s.isLoggedIn = [] { return true; };
        s.logger = &LoggerRepository::instance();
        s.voice = voice.get();
        s.channel = channel.get();
        s.remoteControl = remoteControl.get();
        s.tellUser = [this](const QString &key) { told << key; };
        s.connectivity = connectivity;
        VoipCubit::Timing timing;
        timing.reconcileDelay = 200ms;
        timing.reconcileInterval = 1s;
        timing.setupCap = 10s;
        engine = std::make_unique<VoipCubit>(s, timing);
        await(engine->handleVoipSetup());
    }

    void TearDown() override {
        agent.reset();
        engine.reset();
        channel.reset();
        voice.reset();
    }

    QString clientHears() const { return dir.filePath("client.pcm"); }
    QString agentHears() const { return dir.filePath("agent.pcm"); }
    VoipCallState::Phase phase() const { return engine->state().callState.phase(); }
    QString backendStatus() { return backend.store().calls.value(uuid).status; }

    // The agent opens the call's room and waits in it; the service announces the call.
    void placeCall() {
        uuid = backend.addCall(conversationId, clientId, agentId);
        agent = std::make_unique<GatewayAgent>(url, clientIp, kAgentTone, agentHears());
        ASSERT_TRUE(agent->open());
        ASSERT_TRUE(agent->createRoom(uuid, kPin));
        ASSERT_TRUE(agent->join(uuid, kPin));
        const QJsonObject record{
            {"state", "incoming"},      {"uuid", uuid},        {"caller_id", QString::number(agentId)},
            {"caller_name", "Agnes"},   {"clientName", "Ada"}, {"callPin", kPin},
            {"token", "gateway-token"}, {"endpoint", url},     {"conversationId", QString::number(conversationId)}};
        engine->add(VoipEvents::IncomingCall{AppCallData::fromJson(record)});
        ASSERT_TRUE(waitUntil([&] { return phase() == VoipCallState::Phase::ringing; }, 10s));
        ASSERT_TRUE(waitUntil([&] { return !realtime.subscribers("chat:call:" + uuid).isEmpty(); }, 10s))
            << "the call's channel is subscribed while it rings";
        ASSERT_TRUE(waitUntil([&] { return backendStatus() == "Ringing"; }));
    }

    void acceptAndTalk() {
        engine->add(VoipEvents::AcceptCall{});
        ASSERT_TRUE(waitUntil([&] { return phase() == VoipCallState::Phase::inCall; }, 30s))
            << told.join(",").toStdString();
        EXPECT_EQ(backendStatus(), "Accepted");
        ASSERT_TRUE(waitUntil([&] { return calls->state().audioBridgeConnected; }, 30s));
        ASSERT_TRUE(waitUntil([&] { return hears(clientHears(), kAgentTone, kClientTone); }, 30s))
            << "the client hears the agent";
        ASSERT_TRUE(waitUntil([&] { return hears(agentHears(), kClientTone, kAgentTone); }, 30s))
            << "the agent hears the client";
    }

    void publishOnCallChannel(const QJsonObject &message) {
        realtime.publish("chat:call:" + uuid, QJsonDocument(message).toJson(QJsonDocument::Compact));
    }

    bool endsIdle(std::chrono::milliseconds within = 20s) {
        return waitUntil(
            [&] {
                return phase() == VoipCallState::Phase::idle && !engine->isTeardownInFlight() && !voice->hasBridge();
            },
            within);
    }

    QString url;
    QString clientIp;
    QTemporaryDir dir;
    FakeBackend backend;
    FakeRealtimeServer realtime;
    qint64 clientId = 0;
    qint64 agentId = 0;
    qint64 conversationId = 0;
    FakeTokens tokens;
    std::unique_ptr<DioClient> dio;
    std::unique_ptr<AuthRepository> repository;
    std::unique_ptr<CallCubit> calls;
    std::unique_ptr<AuthRepositoryCallBackend> callBackend;
    std::unique_ptr<RejectingRemoteControl> remoteControl;
    std::unique_ptr<AudioBridgeVoice> voice;
    std::unique_ptr<RealtimeCallStatusChannel> channel;
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::unique_ptr<VoipCubit> engine;
    std::unique_ptr<GatewayAgent> agent;
    bool microphone = true;
    QStringList told;
    QString uuid;
};

// Whether a quality watch shows a measured voice of at least `kbps`.
bool measures(const VoiceQualityWatch &watch, double kbps) {
    return watch.snapshot() && watch.snapshot()->bitrate && watch.snapshot()->bitrate->kbps() >= kbps;
}

TEST_F(CallsGatewayTest, VoiceFlowsBothWaysMuteSilencesTheClientAndTheAgentsHangUpEndsTheCall) {
    placeCall();
    acceptAndTalk();
    EXPECT_TRUE(agent->participants(uuid).contains("Ada"));
    {
        // The call page's quality badges measure the voice both ways on the call's handle.
        VoiceQualityWatch sent(relvane::RtpStreamDirection::outbound), received(relvane::RtpStreamDirection::inbound);
        sent.setEngine(engine.get());
        received.setEngine(engine.get());
        sent.setActive(true);
        received.setActive(true);
        EXPECT_TRUE(waitUntil([&] { return measures(sent, 3) && measures(received, 3); }, 10s));
    }
    // The voice flows without gaps both ways: a full second where (nearly) every 20 ms block
    // carries the other side's tone, not just a tone somewhere.
    EXPECT_TRUE(waitUntil(
        [&] {
            return toneCoverage(agentHears(), kClientTone, 1.0, 0.1) >= 0.95 &&
                   toneCoverage(clientHears(), kAgentTone, 1.0, 0.1) >= 0.95;
        },
        15s))
        << "agent " << toneCoverage(agentHears(), kClientTone, 1.0, 0.1) << ", client "
        << toneCoverage(clientHears(), kAgentTone, 1.0, 0.1);

    await(engine->muteCall(uuid, true));
    EXPECT_TRUE(calls->state().muted);
    ASSERT_TRUE(waitUntil([&] { return toneLevel(agentHears(), kClientTone) < 0.005; }, 15s))
        << "muted: the agent no longer hears the client";
    EXPECT_TRUE(hears(clientHears(), kAgentTone, kClientTone));  // the client still hears
    await(engine->muteCall(uuid, false));
    ASSERT_TRUE(waitUntil([&] { return hears(agentHears(), kClientTone, kAgentTone); }, 15s)) << "unmuted again";

    // Until the consent flow exists, a request for remote control is declined.
    publishOnCallChannel({{"status", "requestRemoteControl"}, {"callId", uuid}, {"agentName", "Agnes"}});
    ASSERT_TRUE(waitUntil([&] { return backend.countOf("/rejectRemoteControl") == 1; }, 10s));
    EXPECT_EQ(phase(), VoipCallState::Phase::inCall);

    // The agent hangs up: the backend records it and says so on the call's channel.
    backend.store().calls[uuid].status = "Hangup";
    publishOnCallChannel({{"status", "Hangup"}, {"callId", uuid}});
    ASSERT_TRUE(endsIdle());
    EXPECT_FALSE(calls->state().ongoingCall);
    EXPECT_EQ(backend.countOf("/endCall"), 0);  // the other side ended it
    ASSERT_TRUE(waitUntil([&] { return !agent->participants(uuid).contains("Ada"); }, 10s))
        << "the client's participant is gone from the room";
    ASSERT_TRUE(waitUntil([&] { return !engine->hasReconcilerFor(uuid); }, 10s));
    EXPECT_EQ(backendStatus(), "Hangup");
}

TEST_F(CallsGatewayTest, TheClientsHangUpReachesTheBackendAndLeavesTheRoom) {
    placeCall();
    acceptAndTalk();
    QList<CallStatus> seen;
    QObject::connect(calls.get(), &CubitBase::stateChanged, [&] {
        if (calls->state().ongoingCall) {
            seen << calls->state().ongoingCall->callStatus;
        }
    });
    engine->add(VoipEvents::CallEnded{false, true});
    ASSERT_TRUE(endsIdle());
    EXPECT_TRUE(seen.contains(CallStatus::disconnecting));
    ASSERT_EQ(backend.countOf("/endCall"), 1);
    EXPECT_EQ(backend.requestsTo("/endCall").first().jsonObject().value("deviceId").toString(), "desktop-1");
    EXPECT_EQ(backendStatus(), "Finished");
    ASSERT_TRUE(waitUntil([&] { return !agent->participants(uuid).contains("Ada"); }, 10s));
    EXPECT_TRUE(realtime.subscribers("chat:call:" + uuid).isEmpty());
}

TEST_F(CallsGatewayTest, RejectWhileRingingAndAcceptOnAnotherDeviceEndWithoutVoice) {
    placeCall();
    engine->add(VoipEvents::RejectCall{true, true});
    ASSERT_TRUE(endsIdle());
    ASSERT_TRUE(waitUntil([&] { return backend.countOf("/endCall") == 1; }));
    EXPECT_EQ(backendStatus(), "Rejected");
    EXPECT_EQ(backend.countOf("/acceptCall"), 0);

    placeCall();
    backend.store().calls[uuid].status = "Accepted";
    backend.store().calls[uuid].acceptedByDeviceId = "phone-2";
    publishOnCallChannel({{"status", "Accepted"}, {"callId", uuid}, {"acceptedByDeviceId", "phone-2"}});
    ASSERT_TRUE(endsIdle());
    spin(1500ms);
    EXPECT_EQ(backend.countOf("/endCall"), 1);  // only the reject's: the other device keeps its call
    EXPECT_EQ(backendStatus(), "Accepted");
    EXPECT_FALSE(agent->participants(uuid).contains("Ada"));
}

TEST_F(CallsGatewayTest, ANetworkChangeRebuildsTheVoiceAndTheCallGoesOn) {
    placeCall();
    acceptAndTalk();
    await(engine->initConnectivity());
    spin(1200ms);  // the first result is only the baseline
    // A quality badge on screen through the rebuild: it loses the old handle and measures
    // the new one.
    VoiceQualityWatch received(relvane::RtpStreamDirection::inbound);
    received.setEngine(engine.get());
    received.setActive(true);
    bool cleared = false;
    QObject::connect(&received, &VoiceQualityWatch::changed, [&] { cleared = cleared || !received.snapshot(); });
    ASSERT_TRUE(waitUntil([&] { return measures(received, 3); }, 10s));
    QFile::remove(clientHears());
    connectivity->change({"wifi"});
    ASSERT_TRUE(waitUntil([&] { return !calls->state().audioBridgeConnected; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return calls->state().audioBridgeConnected; }, 30s)) << told.join(",").toStdString();
    ASSERT_TRUE(waitUntil([&] { return hears(clientHears(), kAgentTone, kClientTone); }, 30s))
        << "the rebuilt connection carries the agent's voice";
    EXPECT_TRUE(waitUntil([&] { return cleared && measures(received, 3); }, 10s));
    EXPECT_EQ(phase(), VoipCallState::Phase::inCall);
    EXPECT_EQ(agent->participants(uuid).count("Ada"), 1);
    engine->disposeConnectivity();
}

TEST_F(CallsGatewayTest, SignOutMidCallEndsTheCallOnTheBackendFirst) {
    placeCall();
    acceptAndTalk();
    await(engine->endCallForSignOut());
    EXPECT_EQ(backend.countOf("/endCall"), 1);
    EXPECT_EQ(backendStatus(), "Finished");
    ASSERT_TRUE(endsIdle());
    ASSERT_TRUE(waitUntil([&] { return realtime.subscribers("chat:call:" + uuid).isEmpty(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return !agent->participants(uuid).contains("Ada"); }, 10s));
}

TEST_F(CallsGatewayTest, AMachineWithoutAMicrophoneEndsTheAcceptWithAMessage) {
    microphone = false;
    placeCall();
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(endsIdle(15s));
    EXPECT_EQ(told, QStringList{"callMicrophoneUnavailable"});
    EXPECT_EQ(backend.countOf("/endCall"), 1);
}

TEST_F(CallsGatewayTest, ARoomThatDoesNotExistEndsTheCallWithAMessage) {
    uuid = backend.addCall(conversationId, clientId, agentId);
    const QJsonObject record{{"state", "incoming"}, {"uuid", uuid}, {"clientName", "Ada"},
                             {"callPin", kPin},     {"token", "t"}, {"endpoint", url}};
    engine->add(VoipEvents::IncomingCall{AppCallData::fromJson(record)});
    ASSERT_TRUE(waitUntil([&] { return phase() == VoipCallState::Phase::ringing; }, 10s));
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(endsIdle(20s));
    EXPECT_EQ(told, QStringList{"callRoomGone"});
    EXPECT_EQ(backend.countOf("/endCall"), 1);
}

// The gateway process of this run is stopped under a live call (run as its own test
// program, since the gateway does not come back).
TEST_F(CallsGatewayTest, GatewayKilledMidCallEndsTheCallAsALocalHangUp) {
    placeCall();
    acceptAndTalk();
    const QString gatewayNamespace = qEnvironmentVariable("JANUS_TEST_NETNS").chopped(1) + u'j';
    QProcess pids;
    pids.start("ip", {"netns", "pids", gatewayNamespace});
    ASSERT_TRUE(pids.waitForFinished(5000));
    const QStringList gateway = QString::fromLatin1(pids.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(gateway.isEmpty());
    for (const QString &pid : gateway) {
        QProcess::execute("kill", {"-KILL", pid.trimmed()});
    }
    // Our bound: 2 s of grace for the connection, one rebuild capped at 10 s, bounded teardown steps.
    ASSERT_TRUE(endsIdle(45s)) << "phase " << VoipCallState::phaseName(phase()).toStdString();
    EXPECT_EQ(told, QStringList{"callConnectionLost"});
    EXPECT_FALSE(calls->state().ongoingCall);
    EXPECT_EQ(backend.countOf("/endCall"), 1);
}

}  // namespace
}  // namespace calls_test
