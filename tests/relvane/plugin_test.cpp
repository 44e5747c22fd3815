/*
 * Exercises plugin handles against a fake gateway reached over a real WebSocket transport, with a
 * manual scheduler for timing and a fake WebRTC engine whose peer connections record offers,
 * remote candidates, data channels and transceivers. The fixture connects a client and creates one
 * session; tests attach audio bridge, video room or text room handles, then either push gateway
 * messages or call handle methods. Results are read from two sides: the requests the gateway
 * recorded, and the state of the handle's fake peer connection. Every asynchronous call is wrapped
 * by start or startVoid and awaited with waitFor before anything is checked.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "fake_janus_gateway.h"
#include "fake_webrtc_engine.h"
#include "manual_scheduler.h"
#include "relvane/core/janus_logger.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "test_util.h"

using namespace relvane;
using namespace relvane::testing;
using namespace std::chrono_literals;

namespace {

// The handle is chosen by the sender field, and the plugin's reply sits under plugindata.data; the
// plugin name defaults to the audio bridge, and no jsep or transaction is set, so callers add
// those when they need them.
QJsonObject eventFor(qint64 handle, const QJsonObject &data,
                     const QString &plugin = QStringLiteral("janus.plugin.audiobridge")) {
    return {{QStringLiteral("janus"), QStringLiteral("event")},
            {QStringLiteral("sender"), handle},
            {QStringLiteral("plugindata"),
             QJsonObject{{QStringLiteral("plugin"), plugin}, {QStringLiteral("data"), data}}}};
}

// Members are destroyed in reverse order, so client goes before engine, clock and the gateway it
// talks to; clock and engine are shared because the transport and the client options hold them as
// well.
struct PluginFixture : ::testing::Test {
    FakeJanusGateway gateway;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<FakeWebRtcEngine> engine = std::make_shared<FakeWebRtcEngine>();
    std::unique_ptr<JanusClient> client;
    JanusSession *session = nullptr;

    // The same manual clock drives both the transport and the client, and the token passed here is
    // the one later tests expect on every trickle and must never find in the log.
    void SetUp() override {
        auto *t = new WebSocketJanusTransport(QUrl(gateway.url()), 60s, WebSocketJanusTransport::Options{}, clock);
        JanusClient::Options options;
        options.scheduler = clock;
        options.engine = engine;
        client = std::make_unique<JanusClient>(t, QList<IceServer>{}, QStringLiteral("gw-secret-token"), options);
        // Setup stops here unless the session was created and has an id, so every test starts from
        // a live session.
        auto created = start(client->createSession());
        ASSERT_TRUE(waitFor([&] { return created->done; }));
        session = *created->value;
        ASSERT_TRUE(session->sessionId());
    }

    // Returns nullptr when attaching fails or finishes without a value; the failure is recorded
    // with EXPECT, because ASSERT cannot be used in a function that returns a value.
    template <typename T>
    T *attach() {
        auto outcome = start(session->attach<T>());
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        return outcome->value.value_or(nullptr);
    }

    // Gives an empty object when no message was sent, so comparisons fail cleanly instead of
    // indexing an empty list.
    QJsonObject lastMessageBody() {
        const auto messages = gateway.requestsOf(QStringLiteral("message"));
        return messages.isEmpty() ? QJsonObject() : messages.last().value(QStringLiteral("body")).toObject();
    }

    // An ASSERT failure here only returns from the helper: the calling test carries on, although
    // gtest still marks it failed.
    template <typename T>
    void run(QCoro::Task<T> task) {
        auto outcome = start(std::move(task));
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    }
    void runVoid(QCoro::Task<void> task) {
        auto outcome = startVoid(std::move(task));
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    }
};

// Of the four pushed messages, only the two whose sender is this handle may reach it, in order:
// first the event with its answer jsep, then the trickle without one.
TEST_F(PluginFixture, AHandleSeesOnlyMessagesAddressedToIt) {
    auto *mine = attach<JanusAudioBridgePlugin>();
    auto *other = attach<JanusAudioBridgePlugin>();
    QSignalSpy seen(mine, &JanusPlugin::handleMessages);
    QSignalSpy typed(mine, &JanusPlugin::typedEvents);
    FakePeerConnection *pc = static_cast<FakePeerConnection *>(mine->peerConnection());

    // Addressed to the other handle, so this handle must ignore it.
    gateway.push(eventFor(*other->handleId(), {{QStringLiteral("audiobridge"), QStringLiteral("talking")}}));
    // An ack has no sender field and so belongs to no handle.
    gateway.push(
        {{QStringLiteral("janus"), QStringLiteral("ack")}, {QStringLiteral("transaction"), QStringLiteral("x")}});
    // An audiobridge event with result ok is the one the typed check below expects to read as a
    // configured event.
    gateway.push(
        {{QStringLiteral("janus"), QStringLiteral("event")},
         {QStringLiteral("sender"), *mine->handleId()},
         {QStringLiteral("jsep"), QJsonObject{{QStringLiteral("type"), QStringLiteral("answer")},
                                              {QStringLiteral("sdp"), QStringLiteral("v=0")}}},
         {QStringLiteral("plugindata"),
          QJsonObject{{QStringLiteral("plugin"), QStringLiteral("janus.plugin.audiobridge")},
                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("audiobridge"), QStringLiteral("event")},
                                                           {QStringLiteral("result"), QStringLiteral("ok")}}}}}});
    gateway.push(
        {{QStringLiteral("janus"), QStringLiteral("trickle")},
         {QStringLiteral("sender"), *mine->handleId()},
         {QStringLiteral("candidate"),
          QJsonObject{{QStringLiteral("candidate"), QStringLiteral("candidate:1 1 udp 1 10.0.0.1 5000 typ host")},
                      {QStringLiteral("sdpMid"), QStringLiteral("0")},
                      {QStringLiteral("sdpMLineIndex"), 0}}}});
    // Only the jsep event shows up among the typed events; the trickle instead delivers its
    // candidate to the fake connection, which is waited on separately.
    ASSERT_TRUE(waitFor([&] { return seen.count() == 2; }));
    const auto withJsep = seen.at(0).at(0).value<EventMessage>();
    ASSERT_TRUE(withJsep.jsep);
    EXPECT_EQ(withJsep.jsep->type, QStringLiteral("answer"));
    EXPECT_FALSE(seen.at(1).at(0).value<EventMessage>().jsep);
    ASSERT_EQ(typed.count(), 1);
    EXPECT_TRUE(typed.first().at(0).value<TypedEvent>().dataAs<AudioBridgeConfiguredEvent>());
    ASSERT_TRUE(waitFor([&] { return pc->remoteCandidates.size() == 1; }));
    EXPECT_EQ(pc->remoteCandidates.first().sdpMid, QStringLiteral("0"));
}

// Only a whole number from zero up to the int range may become a media line index; 2^32, 2^32 + 1,
// -1, 1.5 and the string "0" are all refused.
TEST_F(PluginFixture, RemoteCandidateWithAnIndexOutsideTheIntRangeIsRefused) {
    auto *mine = attach<JanusAudioBridgePlugin>();
    FakePeerConnection *pc = static_cast<FakePeerConnection *>(mine->peerConnection());
    // An undefined index leaves sdpMLineIndex out of the candidate altogether.
    auto trickle = [&](const QJsonValue &index) {
        QJsonObject candidate{
            {QStringLiteral("candidate"), QStringLiteral("candidate:1 1 udp 1 10.0.0.1 5000 typ host")}};
        if (!index.isUndefined()) {
            candidate.insert(QStringLiteral("sdpMLineIndex"), index);
        }
        gateway.push({{QStringLiteral("janus"), QStringLiteral("trickle")},
                      {QStringLiteral("sender"), *mine->handleId()},
                      {QStringLiteral("candidate"), candidate}});
    };
    // 2^32 and 2^32 + 1 would become media lines 0 and 1 once cut to an int.
    for (const QJsonValue &refused : {QJsonValue(4294967296.0), QJsonValue(4294967297.0), QJsonValue(-1),
                                      QJsonValue(1.5), QJsonValue(QStringLiteral("0"))}) {
        trickle(refused);
    }
    // The refused candidates are pushed first, so by the time this valid one arrives any that
    // slipped through would already be recorded; processEvents gives one more pass before the
    // count is checked.
    trickle(1);
    ASSERT_TRUE(waitFor([&] { return !pc->remoteCandidates.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(pc->remoteCandidates.size(), 1);
    EXPECT_EQ(pc->remoteCandidates.first().sdpMLineIndex, 1);
}

// The text room's candidate and end are emitted first, so had they been sent, the first two
// trickles would carry its handle id and the loop below would fail.
TEST_F(PluginFixture, LocalCandidatesAreTrickledWithAnEndExceptByTextRoomHandles) {
    auto *bridge = attach<JanusAudioBridgePlugin>();
    auto *chat = attach<JanusTextRoomPlugin>();
    auto *bridgePc = static_cast<FakePeerConnection *>(bridge->peerConnection());
    auto *chatPc = static_cast<FakePeerConnection *>(chat->peerConnection());
    const IceCandidate candidate{QStringLiteral("candidate:1 1 UDP 2015363327 10.213.0.1 40000 typ host"),
                                 QStringLiteral("0"), 0};
    chatPc->emitCandidate(candidate);
    chatPc->emitGatheringComplete();
    bridgePc->emitCandidate(candidate);
    bridgePc->emitGatheringComplete();
    ASSERT_TRUE(waitFor([&] { return gateway.requestsOf(QStringLiteral("trickle")).size() == 2; }));
    const auto trickles = gateway.requestsOf(QStringLiteral("trickle"));
    for (const auto &t : trickles) {
        EXPECT_EQ(t.value(QStringLiteral("handle_id")).toInteger(), *bridge->handleId());
        EXPECT_EQ(t.value(QStringLiteral("token")).toString(), QStringLiteral("gw-secret-token"));
    }
    // The first trickle holds the candidate text unchanged, and the second is the end marker, a
    // candidate object holding only completed true.
    EXPECT_EQ(trickles[0].value(QStringLiteral("candidate")).toObject().value(QStringLiteral("candidate")).toString(),
              *candidate.candidate);
    EXPECT_EQ(trickles[1].value(QStringLiteral("candidate")).toObject(),
              (QJsonObject{{QStringLiteral("completed"), true}}));
}

// A numeric room is sent as the string "1234", and a missing pin or display leaves its key out
// instead of sending null.
TEST_F(PluginFixture, AudioBridgeRequestBodiesAreExact) {
    auto *bridge = attach<JanusAudioBridgePlugin>();
    runVoid(bridge->joinRoom(QStringLiteral("call-uuid"), QStringLiteral("Ann"), QStringLiteral("1234")));
    const QJsonObject join = lastMessageBody();
    EXPECT_EQ(join, (QJsonObject{{QStringLiteral("request"), QStringLiteral("join")},
                                 {QStringLiteral("room"), QStringLiteral("call-uuid")},
                                 {QStringLiteral("group"), QStringLiteral("client")},
                                 {QStringLiteral("pin"), QStringLiteral("1234")},
                                 {QStringLiteral("display"), QStringLiteral("Ann")}}));
    runVoid(bridge->joinRoom(1234, std::nullopt, std::nullopt));
    EXPECT_EQ(lastMessageBody().value(QStringLiteral("room")), QJsonValue(QStringLiteral("1234")));
    EXPECT_FALSE(lastMessageBody().contains(QStringLiteral("pin")));

    // configure with muted only sends just request and muted in the body, while the offer travels
    // beside the body as jsep; that offer asks to receive audio.
    runVoid(bridge->configure(std::nullopt, true));
    const QJsonObject configure = gateway.requestsOf(QStringLiteral("message")).last();
    EXPECT_EQ(configure.value(QStringLiteral("body")).toObject(),
              (QJsonObject{{QStringLiteral("request"), QStringLiteral("configure")}, {QStringLiteral("muted"), true}}));
    EXPECT_EQ(configure.value(QStringLiteral("jsep")).toObject().value(QStringLiteral("type")).toString(),
              QStringLiteral("offer"));
    auto *pc = static_cast<FakePeerConnection *>(bridge->peerConnection());
    ASSERT_EQ(pc->offers.size(), 1);
    EXPECT_TRUE(pc->offers.first().offerToReceiveAudio);
}

// The logger is a process-wide instance, so the sink and level are reset before lines goes out of
// scope, and the Warning level is restored for other tests.
TEST_F(PluginFixture, TokensPinsAndIceCredentialsNeverReachTheLog) {
    QStringList lines;
    JanusLogger::instance().setLevel(JanusLogger::Level::Finest);
    JanusLogger::instance().setSink([&](JanusLogger::Level, const QString &line) { lines.append(line); });
    auto *bridge = attach<JanusAudioBridgePlugin>();
    runVoid(bridge->joinRoom(QStringLiteral("room"), QStringLiteral("Ann"), QStringLiteral("pin-4711")));
    runVoid(bridge->configure());  // the fake offer carries an ICE user fragment and password
    // The answer's ice-pwd line must be kept out of the log as well as everything the client sent.
    gateway.push(
        {{QStringLiteral("janus"), QStringLiteral("event")},
         {QStringLiteral("sender"), *bridge->handleId()},
         {QStringLiteral("jsep"), QJsonObject{{QStringLiteral("type"), QStringLiteral("answer")},
                                              {QStringLiteral("sdp"), QStringLiteral("a=ice-pwd:gatewaypwd")}}}});
    // The condition never holds, so this only lets the answer be delivered and logged during the
    // 100ms.
    waitFor([] { return false; }, 100ms);
    JanusLogger::instance().setSink({});
    JanusLogger::instance().setLevel(JanusLogger::Level::Warning);
    // A log with no lines would pass the secret check trivially, so it must not be empty.
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        for (const char *secret : {"gw-secret-token", "pin-4711", "secretpwd", "secretufrag", "gatewaypwd"}) {
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        }
    }
}

// A plugin error can arrive inside a success reply or as a gateway error, and in both cases the
// call must fail; the transaction is copied from each request so the client can match the reply.
TEST_F(PluginFixture, PluginRequestsTheGatewayRefusesAreNotTakenForSuccess) {
    auto *bridge = attach<JanusAudioBridgePlugin>();
    auto *room = attach<JanusVideoRoomPlugin>();
    gateway.setHandler([&](const QJsonObject &r, const FakeJanusGateway::Reply &reply) {
        // Everything but message requests, attaches included, still gets the gateway's default
        // reply.
        if (r.value(QStringLiteral("janus")).toString() != QLatin1String("message")) {
            gateway.defaultReply(r, reply);
            return;
        }
        if (r.value(QStringLiteral("handle_id")).toInteger() == *bridge->handleId()) {
            // A synchronous plugin error inside the reply.
            QJsonObject e = eventFor(*bridge->handleId(), {{QStringLiteral("audiobridge"), QStringLiteral("event")},
                                                           {QStringLiteral("error_code"), 485},
                                                           {QStringLiteral("error"), QStringLiteral("No such room")}});
            e.insert(QStringLiteral("janus"), QStringLiteral("success"));
            e.insert(QStringLiteral("transaction"), r.value(QStringLiteral("transaction")));
            reply(e);
        } else {
            reply(
                {{QStringLiteral("janus"), QStringLiteral("error")},
                 {QStringLiteral("transaction"), r.value(QStringLiteral("transaction"))},
                 {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 459},
                                                       {QStringLiteral("reason"), QStringLiteral("No such handle")}}}});
        }
    });
    auto join = startVoid(bridge->joinRoom(QStringLiteral("gone"), QStringLiteral("Ann"), std::nullopt));
    ASSERT_TRUE(waitFor([&] { return join->done; }));
    // The error text must carry the plugin's error_code 485, not just a generic failure.
    EXPECT_TRUE(join->errorText().contains(QStringLiteral("error_code: 485"))) << join->errorText().toStdString();
    auto publish = startVoid(room->joinPublisher(QStringLiteral("r"), QStringLiteral("Ann_screenshare"), std::nullopt));
    ASSERT_TRUE(waitFor([&] { return publish->done; }));
    // The video room handle's message receives the gateway-level error instead, and its reason
    // must appear in the error text.
    EXPECT_TRUE(publish->errorText().contains(QStringLiteral("No such handle")));
}

// The publisher join adds ptype and keeps the exact key set; configure puts only the request in
// the body because the description goes alongside it; hangup sends leave.
TEST_F(PluginFixture, VideoRoomRequestsAndLeave) {
    auto *room = attach<JanusVideoRoomPlugin>();
    runVoid(room->joinPublisher(QStringLiteral("call-uuid"), QStringLiteral("Ann_screenshare"), QStringLiteral("9")));
    EXPECT_EQ(lastMessageBody(), (QJsonObject{{QStringLiteral("request"), QStringLiteral("join")},
                                              {QStringLiteral("ptype"), QStringLiteral("publisher")},
                                              {QStringLiteral("room"), QStringLiteral("call-uuid")},
                                              {QStringLiteral("pin"), QStringLiteral("9")},
                                              {QStringLiteral("display"), QStringLiteral("Ann_screenshare")}}));
    runVoid(room->configure(SessionDescription{QStringLiteral("v=0"), QStringLiteral("offer")}));
    EXPECT_EQ(lastMessageBody(), (QJsonObject{{QStringLiteral("request"), QStringLiteral("configure")}}));
    runVoid(room->hangup());
    EXPECT_EQ(lastMessageBody(), (QJsonObject{{QStringLiteral("request"), QStringLiteral("leave")}}));
}

// setup is called twice and the gateway then sends one offer, yet only one data channel and one
// ack may result.
TEST_F(PluginFixture, ATextRoomOfferGetsOneChannelAndOneAckWhateverSetupIsCalled) {
    auto *chat = attach<JanusTextRoomPlugin>();
    runVoid(chat->setup());
    runVoid(chat->setup());
    auto *pc = static_cast<FakePeerConnection *>(chat->peerConnection());
    gateway.push(
        {{QStringLiteral("janus"), QStringLiteral("event")},
         {QStringLiteral("sender"), *chat->handleId()},
         {QStringLiteral("jsep"), QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")},
                                              {QStringLiteral("sdp"), QStringLiteral("v=0 offer")}}},
         {QStringLiteral("plugindata"),
          QJsonObject{{QStringLiteral("plugin"), QStringLiteral("janus.plugin.textroom")},
                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("textroom"), QStringLiteral("event")}}}}}});
    // Counts message requests whose body request is ack; each comparison adds 1 when true and 0
    // otherwise.
    auto acks = [&] {
        int n = 0;
        for (const auto &m : gateway.requestsOf(QStringLiteral("message"))) {
            n += m.value(QStringLiteral("body")).toObject().value(QStringLiteral("request")).toString() ==
                 QLatin1String("ack");
        }
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return acks() == 1; }));
    // After the first ack, the loop runs a further 100ms so that a late second ack would be
    // caught.
    waitFor([] { return false; }, 100ms);
    EXPECT_EQ(acks(), 1);
    // The one channel carries the label and protocol the gateway expects, the gateway's offer
    // becomes the remote description, and the last message sends an answer back.
    ASSERT_EQ(pc->channels.size(), 1);
    EXPECT_EQ(pc->channels.first()->label(), QStringLiteral("JanusDataChannel"));
    EXPECT_EQ(pc->channels.first()->init().protocol, QStringLiteral("janus-protocol"));
    EXPECT_EQ(pc->remote->type, QStringLiteral("offer"));
    EXPECT_EQ(gateway.requestsOf(QStringLiteral("message"))
                  .last()
                  .value(QStringLiteral("jsep"))
                  .toObject()
                  .value(QStringLiteral("type"))
                  .toString(),
              QStringLiteral("answer"));
}

// sendData before initDataChannel throws logic_error with this exact text, spacing included; the
// inner catch checks the text and rethrows, so EXPECT_THROW still sees the type.
TEST_F(PluginFixture, DataChannelUseAndMisuse) {
    auto *chat = attach<JanusTextRoomPlugin>();
    QSignalSpy states(chat, &JanusPlugin::dataChannelStates);
    QSignalSpy messages(chat, &JanusPlugin::dataChannelMessages);
    EXPECT_THROW(
        {
            try {
                chat->sendData(QStringLiteral("x"));
            } catch (const std::logic_error &e) {
                EXPECT_STREQ(e.what(),
                             "You Must  call initDataChannel method! before you can send any data channel message");
                throw;
            }
        },
        std::logic_error);
    chat->initDataChannel();
    // A second initDataChannel must not open a second channel.
    chat->initDataChannel();
    auto *pc = static_cast<FakePeerConnection *>(chat->peerConnection());
    ASSERT_EQ(pc->channels.size(), 1);
    FakeDataChannel *channel = pc->channels.first();
    // A message sent while the channel is still connecting is dropped, not queued: once it is
    // open, only the later message appears in sent.
    chat->sendData(QStringLiteral("dropped while connecting"));
    EXPECT_TRUE(channel->sent.isEmpty());
    channel->setState(DataChannelState::Open);
    chat->sendData(QStringLiteral("{\"textroom\":\"join\"}"));
    EXPECT_EQ(channel->sent, QStringList{QStringLiteral("{\"textroom\":\"join\"}")});
    // By now exactly one state signal and one message signal have come, the message carrying the
    // received text.
    channel->receive(QStringLiteral("hello"));
    ASSERT_EQ(states.count(), 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.first().at(0).value<DataChannelMessage>().text, QStringLiteral("hello"));
}

// A voice handle gets one sendrecv transceiver; a screen handle gets one sendonly transceiver
// whose three encodings pass through unchanged.
TEST_F(PluginFixture, VoiceTracksSendAndReceiveWhileScreenTracksOnlySend) {
    auto *bridge = attach<JanusAudioBridgePlugin>();
    auto voice =
        start(bridge->initializeMediaDevices({{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}}));
    ASSERT_TRUE(waitFor([&] { return voice->done; }));
    auto *voicePc = static_cast<FakePeerConnection *>(bridge->peerConnection());
    ASSERT_EQ(voicePc->transceiverList.size(), 1);
    EXPECT_EQ(voicePc->transceiverList.first()->direction(), TransceiverDirection::SendRecv);

    auto *screen = attach<JanusVideoRoomPlugin>();
    QObject picker;
    // The chooser returns screen:0, and the capture pipeline must then select screen number 0.
    client->setScreenSourceChooser([](QObject *) -> QCoro::Task<std::optional<DesktopSource>> {
        co_return DesktopSource{QStringLiteral("screen:0"), QStringLiteral("Screen 1")};
    });
    const QList<RtpEncoding> encodings{{QStringLiteral("h"), true, 3'500'000, std::nullopt, 1.0},
                                       {QStringLiteral("m"), false, 1'000'000, std::nullopt, 2.0},
                                       {QStringLiteral("l"), false, 400'000, std::nullopt, 4.0}};
    auto shared = start(screen->initializeMediaDevices({{QStringLiteral("audio"), false}}, true, &picker, encodings));
    ASSERT_TRUE(waitFor([&] { return shared->done; }));
    ASSERT_TRUE(shared->value && *shared->value);
    auto *screenPc = static_cast<FakePeerConnection *>(screen->peerConnection());
    ASSERT_EQ(screenPc->transceiverList.size(), 1);
    EXPECT_EQ(screenPc->transceiverList.first()->direction(), TransceiverDirection::SendOnly);
    EXPECT_EQ(screenPc->transceiverList.first()->encodings, encodings);
    const auto source = (*shared->value)->getVideoTracks().first()->source();
    EXPECT_TRUE(source->pipeline.contains(QStringLiteral("screen-num=0")));
}

// Cancelling in the picker finishes without error but with an empty stream and no transceiver;
// asking for display capture with no context fails with this exact message.
TEST_F(PluginFixture, DisplayCaptureCancelledInThePickerCapturesNothing) {
    auto *screen = attach<JanusVideoRoomPlugin>();
    QObject picker;
    client->setScreenSourceChooser(
        [](QObject *) -> QCoro::Task<std::optional<DesktopSource>> { co_return std::nullopt; });
    auto shared = start(screen->initializeMediaDevices({}, true, &picker));
    ASSERT_TRUE(waitFor([&] { return shared->done; }));
    ASSERT_TRUE(shared->value);
    EXPECT_FALSE(*shared->value);
    EXPECT_TRUE(static_cast<FakePeerConnection *>(screen->peerConnection())->transceiverList.isEmpty());

    auto noContext = start(screen->initializeMediaDevices({}, true, nullptr));
    ASSERT_TRUE(waitFor([&] { return noContext->done; }));
    EXPECT_EQ(noContext->errorText(),
              QStringLiteral("desktopCaptureContext is required when capturing display on desktop"));
}

// A single failed answer is retried and then succeeds, but two failures in a row end the call with
// an error.
TEST_F(PluginFixture, AnAnswerThatFailsOnceIsTriedAgain) {
    auto *chat = attach<JanusTextRoomPlugin>();
    auto *pc = static_cast<FakePeerConnection *>(chat->peerConnection());
    pc->answerFailures = 1;
    auto answer = start(chat->createAnswer());
    ASSERT_TRUE(waitFor([&] { return answer->done; }));
    ASSERT_TRUE(answer->value);
    pc->answerFailures = 2;
    auto failed = start(chat->createAnswer());
    ASSERT_TRUE(waitFor([&] { return failed->done; }));
    EXPECT_TRUE(failed->error);
}

}  // namespace
