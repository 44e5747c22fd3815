/*
 * Runs calls against a real gateway started by with_janus.sh; the fixture reads its address from
 * the environment and fails when none is set. Each test builds one or two Participants, opens
 * their sessions, attaches plugin handles and drives them with coroutine tasks, waiting on flags
 * that signal handlers set. Voice and Chat hold the per-handle state those handlers update, and
 * their wire must run before the request whose events they wait for. Media is judged by RTP byte
 * counters read from each peer connection's statistics.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUuid>
#include <QWebSocket>

#include "gateway_harness.h"
#include "relvane/core/json_util.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/events/videoroom_events.h"
#include "relvane/transport/janus_transport.h"

using namespace relvane;
using namespace relvane::testing;
using namespace std::chrono_literals;

namespace {

QString newRoom(const char *prefix) {
    // A fresh UUID suffix keeps rooms from colliding across tests and runs.
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = GatewayEnv::fromEnvironment();
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_FALSE(env.url.isEmpty()) << "run through tests/support/janus/scripts/with_janus.sh";
    }
    GatewayEnv env;
};

// The voice side of a call as the call engine drives it: capture, join, offer after
// "joined", configure, answer applied.
struct Voice {
    // Must be set before wire, which connects to its signals.
    JanusAudioBridgePlugin *handle = nullptr;
    QString joinedId;
    bool configured = false;
    // Set only once the remote answer has been applied; the test waits on it before checking the
    // connection state.
    bool answerApplied = false;
    QList<JanusError> errors;
    // Locally gathered candidate strings; a candidate without text adds an empty string.
    QStringList candidates;

    void wire() {
        QObject::connect(handle->peerConnection(), &PeerConnection::iceCandidate, handle,
                         [this](const IceCandidate &c) { candidates.append(c.candidate.value_or(QString())); });
        // One handler covers the whole exchange. A joined event starts the offer and configure, a
        // configured event sets configured, and any event carrying a jsep is applied as the
        // answer.
        QObject::connect(handle, &JanusPlugin::typedEvents, handle, [this](const TypedEvent &event) {
            if (const auto *joined = event.dataAs<AudioBridgeJoinedEvent>()) {
                // Only the first joined event starts an offer, so a repeated one cannot send a
                // second configure.
                if (joinedId.isEmpty()) {
                    joinedId = jsonValueText(joined->id);
                    // The returned task is not awaited; its progress shows through configured and
                    // answerApplied.
                    offerAndConfigure();
                }
            }
            if (event.dataAs<AudioBridgeConfiguredEvent>()) {
                configured = true;
            }
            if (event.jsep) {
                applyAnswer(*event.jsep);
            }
        });
        QObject::connect(handle, &JanusPlugin::typedEventsError, handle,
                         [this](const JanusError &error) { errors.append(error); });
    }
    QCoro::Task<void> offerAndConfigure() {
        const SessionDescription offer = co_await handle->createOffer(false);
        co_await handle->configure(offer);
    }
    QCoro::Task<void> applyAnswer(SessionDescription answer) {
        co_await handle->handleRemoteJsep(answer);
        answerApplied = true;
    }
};

// The room admits the two groups the joins use, client and agent. The result is true only when the
// reply's plugin data says created.
bool createVoiceRoom(JanusAudioBridgePlugin *handle, const QString &room) {
    QJsonObject body{{QStringLiteral("request"), QStringLiteral("create")},
                     {QStringLiteral("room"), room},
                     {QStringLiteral("sampling_rate"), 48000},
                     {QStringLiteral("groups"), QJsonArray{QStringLiteral("client"), QStringLiteral("agent")}}};
    auto reply = start(handle->send(body));
    // The wait's own result is ignored; reply->value decides.
    waitFor([&] { return reply->done; });
    return reply->value &&
           pluginData(*reply->value).value(QStringLiteral("audiobridge")).toString() == QLatin1String("created");
}

TEST_F(GatewayTest, SessionAttachAndKeepaliveAreAcknowledged) {
    Participant client(env, 440, QStringLiteral("not-checked-by-this-gateway"));
    ASSERT_TRUE(client.open());
    auto *bridge = client.attach<JanusAudioBridgePlugin>();
    ASSERT_TRUE(bridge);
    EXPECT_TRUE(bridge->handleId());
    // A keepalive sent straight through the transport must be acknowledged with janus ack.
    QJsonObject keepalive{{QStringLiteral("janus"), QStringLiteral("keepalive")},
                          {QStringLiteral("session_id"), *client.session()->sessionId()}};
    auto reply = start(client.client().transport()->send(keepalive));
    ASSERT_TRUE(waitFor([&] { return reply->done; }));
    ASSERT_TRUE(reply->value) << reply->errorText().toStdString();
    EXPECT_EQ(reply->value->value(QStringLiteral("janus")).toString(), QStringLiteral("ack"));
}

TEST_F(GatewayTest, VoiceFlowsBothWaysThroughTheAudioBridge) {
    Participant client(env, 440);
    Participant agent(env, 660);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(agent.open());
    const QString room = newRoom("call-");

    Voice agentVoice;
    agentVoice.handle = agent.attach<JanusAudioBridgePlugin>();
    ASSERT_TRUE(agentVoice.handle);
    ASSERT_TRUE(createVoiceRoom(agentVoice.handle, room));
    agentVoice.wire();
    // Capture is initialized before the join, because the joined event at once calls createOffer
    // on this handle.
    ASSERT_TRUE(settle(agentVoice.handle->initializeMediaDevices(
        {{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}})));
    // The agent joins by a raw request with group agent; the client uses joinRoom further down.
    const QJsonObject agentJoin{{QStringLiteral("request"), QStringLiteral("join")},
                                {QStringLiteral("room"), room},
                                {QStringLiteral("group"), QStringLiteral("agent")},
                                {QStringLiteral("display"), QStringLiteral("Agent")}};
    ASSERT_TRUE(settle(agentVoice.handle->send(agentJoin)));

    Voice clientVoice;
    clientVoice.handle = client.attach<JanusAudioBridgePlugin>();
    ASSERT_TRUE(clientVoice.handle);
    clientVoice.wire();
    ASSERT_TRUE(settle(clientVoice.handle->initializeMediaDevices(
        {{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}})));
    QString error;
    // The client's join comes after the agent is set up, so both sides reach the room.
    ASSERT_TRUE(settleVoid(clientVoice.handle->joinRoom(room, QStringLiteral("Client"), std::nullopt), &error))
        << error.toStdString();

    for (Voice *v : {&clientVoice, &agentVoice}) {
        // Both sides must apply an answer and reach Connected with no typed errors before media is
        // checked.
        ASSERT_TRUE(waitFor([&] { return v->answerApplied; }, 30s)) << "no answer applied";
        EXPECT_FALSE(v->joinedId.isEmpty());
        ASSERT_TRUE(waitFor(
            [&] { return v->handle->peerConnection()->connectionState() == PeerConnectionState::Connected; }, 30s))
            << "not connected";
        EXPECT_TRUE(v->errors.isEmpty());
        // The gateway's answer carries all its candidates: once connected, the ICE agent ends
        // its checks instead of ticking on for its idle time-out.
        GObject *ice = nullptr;
        // The webrtc element's ice-agent property gives the ICE agent, whose agent property gives
        // the underlying nice agent.
        g_object_get(static_cast<gst::GstPeerConnection *>(v->handle->peerConnection())->webrtc(), "ice-agent", &ice,
                     nullptr);
        GObject *niceAgent = nullptr;
        g_object_get(ice, "agent", &niceAgent, nullptr);
        guint idle = 0;
        EXPECT_TRUE(waitFor(
            [&] {
                g_object_get(niceAgent, "idle-timeout", &idle, nullptr);
                // Passes once the idle time-out falls below one second, polled for up to ten
                // seconds.
                return idle < 1000;
            },
            10s))
            << "idle time-out still " << idle << " ms";
        // Both objects came from g_object_get with a reference taken, and are released here.
        g_object_unref(niceAgent);
        gst_object_unref(ice);
    }
    // Each side hears the other: received audio keeps growing on both.
    for (Voice *v : {&clientVoice, &agentVoice}) {
        PeerConnection *pc = v->handle->peerConnection();
        // The first 4000 bytes show audio arrived; a further 4000 after that shows it keeps
        // arriving rather than having stopped.
        ASSERT_TRUE(
            waitFor([&] { return rtpBytes(pc, QStringLiteral("inbound-rtp"), QStringLiteral("audio")) > 4000; }, 30s))
            << "no audio received";
        const qint64 before = rtpBytes(pc, QStringLiteral("inbound-rtp"), QStringLiteral("audio"));
        ASSERT_TRUE(waitFor(
            [&] { return rtpBytes(pc, QStringLiteral("inbound-rtp"), QStringLiteral("audio")) > before + 4000; }, 30s));
        // Outgoing audio must also pass 4000 bytes, so each side both sends and receives.
        EXPECT_GT(rtpBytes(pc, QStringLiteral("outbound-rtp"), QStringLiteral("audio")), 4000);
        // Only the private link's address is offered: never the decoy interface.
        EXPECT_FALSE(v->candidates.isEmpty());
        for (const QString &c : v->candidates) {
            EXPECT_FALSE(c.contains(QStringLiteral("10.213.9."))) << c.toStdString();
        }
    }
    // A fresh microphone track replaces the old one and the voice goes on.
    {
        PeerConnection *pc = clientVoice.handle->peerConnection();
        // Video is off for this handle, so the first sender carries the microphone.
        RtpSender *sender = pc->senders().first();
        // A second getUserMedia call yields a new track for the same device.
        const MediaStreamPtr fresh = client.engine().mediaDevices().getUserMedia({{QStringLiteral("audio"), true}});
        QString replaceError;
        ASSERT_TRUE(settleVoid(sender->replaceTrack(fresh->getAudioTracks().first()), &replaceError))
            << replaceError.toStdString();
        // Sent bytes must grow by 4000 after the swap and the agent must hear another 4000, so the
        // new track carries audio end to end.
        const qint64 sent = rtpBytes(pc, QStringLiteral("outbound-rtp"), QStringLiteral("audio"));
        ASSERT_TRUE(waitFor(
            [&] { return rtpBytes(pc, QStringLiteral("outbound-rtp"), QStringLiteral("audio")) > sent + 4000; }, 20s));
        const qint64 heard =
            rtpBytes(agentVoice.handle->peerConnection(), QStringLiteral("inbound-rtp"), QStringLiteral("audio"));
        ASSERT_TRUE(waitFor(
            [&] {
                return rtpBytes(agentVoice.handle->peerConnection(), QStringLiteral("inbound-rtp"),
                                QStringLiteral("audio")) > heard + 4000;
            },
            20s));
    }
    // The voice badges' measurement reads the same statistics.
    auto *watcher = clientVoice.handle->watchNetworkQuality(RtpStreamDirection::inbound, QStringLiteral("audio"), 400ms,
                                                            NetworkQualityThresholds::voice());
    QList<NetworkQualitySnapshot> snapshots;
    QObject::connect(watcher, &NetworkQualityWatcher::snapshot,
                     [&](const NetworkQualitySnapshot &s) { snapshots.append(s); });
    ASSERT_TRUE(waitFor(
        [&] { return !snapshots.isEmpty() && snapshots.last().reason == NetworkQualityReason::measurement; }, 20s));
    // Above 3 kbps shows the watcher counted real audio, not an empty reading.
    EXPECT_GT(snapshots.last().bitrate->kbps(), 3.0);
}

TEST_F(GatewayTest, JoiningARoomThatDoesNotExistIsATyped485) {
    Participant client(env, 440);
    ASSERT_TRUE(client.open());
    Voice voice;
    voice.handle = client.attach<JanusAudioBridgePlugin>();
    ASSERT_TRUE(voice.handle);
    voice.wire();
    QString error;
    // The 485 can arrive two ways. It may come as the join request's own failure, whose text
    // carries error_code: 485, or as a typed error event after the request was accepted; each path
    // is checked.
    const bool accepted =
        settleVoid(voice.handle->joinRoom(newRoom("gone-"), QStringLiteral("Client"), std::nullopt), &error);
    if (!accepted) {
        EXPECT_TRUE(error.contains(QStringLiteral("error_code: 485"))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(waitFor([&] { return !voice.errors.isEmpty(); }, 20s));
    EXPECT_EQ(voice.errors.first().errorCode(), 485);
    EXPECT_TRUE(voice.errors.first().toString().contains(QStringLiteral("error_code: 485")));
    EXPECT_EQ(voice.errors.first().pluginName(), QStringLiteral("audiobridge"));
}

TEST_F(GatewayTest, AScreenPublishedInTheVideoRoomReachesASubscriber) {
    Participant client(env, 440);
    Participant agent(env, 660);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(agent.open());
    // No create request is sent, so the gateway must already hold this room.
    const QString room = QStringLiteral("fixed-screen");

    auto *publisher = client.attach<JanusVideoRoomPlugin>();
    ASSERT_TRUE(publisher);
    QString publisherId;
    bool published = false;
    bool webrtcUp = false;
    QObject::connect(publisher, &JanusPlugin::handleMessages, publisher, [&](const EventMessage &message) {
        // Stays true once set, as later messages are not webrtcup.
        webrtcUp = webrtcUp || message.event.value(QStringLiteral("janus")).toString() == QLatin1String("webrtcup");
    });
    QObject::connect(publisher, &JanusPlugin::typedEvents, publisher, [&](const TypedEvent &event) {
        if (const auto *joined = event.dataAs<VideoRoomJoinedEvent>()) {
            publisherId = jsonValueText(joined->id);
            // Coroutine lambdas are called at once and take their pointers as parameters, since
            // parameters are copied into the coroutine frame while captures of the temporary
            // lambda would not outlive it.
            [](JanusVideoRoomPlugin *p) -> QCoro::Task<void> {
                const SessionDescription offer = co_await p->createOffer(false);
                co_await p->configure(offer);
            }(publisher);
        }
        if (event.jsep) {
            [](JanusVideoRoomPlugin *p, SessionDescription answer, bool *done) -> QCoro::Task<void> {
                co_await p->handleRemoteJsep(answer);
                *done = true;
            }(publisher, *event.jsep, &published);
        }
    });
    QObject picker;
    // The chooser always returns screen:0, so no source choice waits on a user.
    client.client().setScreenSourceChooser([](QObject *) -> QCoro::Task<std::optional<DesktopSource>> {
        co_return DesktopSource{QStringLiteral("screen:0"), QStringLiteral("Screen")};
    });
    const QJsonObject constraints{
        {QStringLiteral("audio"), false},
        {QStringLiteral("video"), QJsonObject{{QStringLiteral("mandatory"),
                                               QJsonObject{{QStringLiteral("maxFrameRate"), QStringLiteral("30")}}}}}};
    // Three encodings named h, m and l; the controls at the end of this test switch them off and
    // on.
    const QList<RtpEncoding> encodings{{QStringLiteral("h"), true, 1'500'000, 30.0, 1.0},
                                       {QStringLiteral("m"), false, 1'000'000, std::nullopt, 2.0},
                                       {QStringLiteral("l"), false, 400'000, std::nullopt, 4.0}};
    QString error;
    ASSERT_TRUE(settle(publisher->initializeMediaDevices(constraints, true, &picker, encodings), &error))
        << error.toStdString();
    ASSERT_TRUE(settleVoid(publisher->joinPublisher(room, QStringLiteral("Client_screenshare"), std::nullopt), &error))
        << error.toStdString();
    // published is set only after the gateway's answer has been applied to the publisher.
    ASSERT_TRUE(waitFor([&] { return published; }, 30s));
    ASSERT_TRUE(
        waitFor([&] { return publisher->peerConnection()->connectionState() == PeerConnectionState::Connected; }, 30s));
    ASSERT_TRUE(waitFor([&] { return webrtcUp; }, 30s));  // the feed exists once the gateway has the media

    auto *subscriber = agent.attach<JanusVideoRoomPlugin>();
    ASSERT_TRUE(subscriber);
    bool subscribed = false;
    QObject::connect(subscriber, &JanusPlugin::handleMessages, subscriber, [&](const EventMessage &message) {
        // The subscriber takes the gateway's offer, answers it, and sends start with the answer;
        // subscribed is set only after all three steps.
        if (message.jsep && message.jsep->type == QLatin1String("offer")) {
            [](JanusVideoRoomPlugin *s, SessionDescription offer, bool *done) -> QCoro::Task<void> {
                co_await s->handleRemoteJsep(offer);
                const SessionDescription answer = co_await s->createAnswer();
                const QJsonObject startBody{{QStringLiteral("request"), QStringLiteral("start")}};
                co_await s->send(startBody, answer);
                *done = true;
            }(subscriber, *message.jsep, &subscribed);
        }
    });
    // Subscribes to the one feed by the publisher id taken from its joined event.
    const QJsonObject join{{QStringLiteral("request"), QStringLiteral("join")},
                           {QStringLiteral("ptype"), QStringLiteral("subscriber")},
                           {QStringLiteral("room"), room},
                           {QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("feed"), publisherId}}}}};
    ASSERT_TRUE(settle(subscriber->send(join)));
    ASSERT_TRUE(waitFor([&] { return subscribed; }, 30s));
    PeerConnection *pc = subscriber->peerConnection();
    ASSERT_TRUE(
        waitFor([&] { return rtpBytes(pc, QStringLiteral("inbound-rtp"), QStringLiteral("video")) > 20000; }, 30s))
        << "the subscriber received no video";
    // The publisher must also have sent over 20000 video bytes.
    EXPECT_GT(rtpBytes(publisher->peerConnection(), QStringLiteral("outbound-rtp"), QStringLiteral("video")), 20000);

    // The sender's controls act on the stream: all layers off stops it, "h" on resumes it.
    RtpSender *sender = publisher->peerConnection()->senders().first();
    // With every encoding inactive, after a half-second drain, fewer than 3000 bytes may arrive
    // over the next second.
    RtpParameters off = sender->parameters();
    for (RtpEncoding &e : off.encodings) {
        e.active = false;
    }
    ASSERT_TRUE(settleVoid(sender->setParameters(off)));
    waitFor([] { return false; }, 500ms);  // what was queued drains
    const qint64 paused = rtpBytes(pc, QStringLiteral("inbound-rtp"), QStringLiteral("video"));
    // A predicate that never holds turns waitFor into a plain wait while the event loop keeps
    // running.
    waitFor([] { return false; }, 1000ms);
    EXPECT_LT(rtpBytes(pc, QStringLiteral("inbound-rtp"), QStringLiteral("video")) - paused, 3000);
    // Copying off keeps the other layers inactive and turns only the first back on.
    RtpParameters on = off;
    on.encodings.first().active = true;
    ASSERT_TRUE(settleVoid(sender->setParameters(on)));
    // Resumed video must add 20000 bytes beyond the paused count.
    ASSERT_TRUE(waitFor(
        [&] { return rtpBytes(pc, QStringLiteral("inbound-rtp"), QStringLiteral("video")) > paused + 20000; }, 20s));
}

TEST_F(GatewayTest, AfterTheConnectionDropsTheSessionIsClaimedAndItsHandleStillHears) {
    // with_janus.sh runs the gateway with a reclaim time, as a deployment that keeps sessions
    // across a client's network drop does.
    Participant client(env, 440);
    ASSERT_TRUE(client.open());
    Voice voice;
    voice.handle = client.attach<JanusAudioBridgePlugin>();
    ASSERT_TRUE(voice.handle);
    voice.wire();
    // The spies are made before the abort so that both signals are counted.
    QSignalSpy reclaimed(client.session(), &JanusSession::reclaimed);
    QSignalSpy lost(client.session(), &JanusSession::lost);

    // abort drops the transport's socket at once, with no closing handshake.
    auto *socket = client.client().transport()->findChild<QWebSocket *>();
    ASSERT_TRUE(socket);
    socket->abort();  // the network drops under the client
    ASSERT_TRUE(waitFor([&] { return reclaimed.count() == 1; }, 30s)) << "not claimed again";
    // A claimed session must not also be reported lost.
    EXPECT_EQ(lost.count(), 0);

    // The handle attached before the drop still gets its events on the new connection. (The
    // gateway's answer can overtake its acknowledgement, and then the join fails at once too.)
    settleVoid(voice.handle->joinRoom(newRoom("gone-"), QStringLiteral("Client"), std::nullopt));
    // The join's own result is ignored; the 485 must arrive through the error signal of the handle
    // attached before the drop.
    ASSERT_TRUE(waitFor([&] { return !voice.errors.isEmpty(); }, 20s));
    EXPECT_EQ(voice.errors.first().errorCode(), 485);
}

// One TextRoom participant: setup, open channel, join, and the texts it received from others.
struct Chat {
    JanusTextRoomPlugin *handle = nullptr;
    QString username;
    // Set at the first Open state, so the join is sent only once.
    bool open = false;
    // Set by a success reply that carries participants, which confirms the join.
    bool joined = false;
    QStringList received;

    void wire(const QString &room) {
        QObject::connect(handle, &JanusPlugin::dataChannelStates, handle, [this, room](DataChannelState state) {
            if (state == DataChannelState::Open && !open) {
                open = true;
                const QJsonObject join{
                    {QStringLiteral("textroom"), QStringLiteral("join")},
                    {QStringLiteral("transaction"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                    {QStringLiteral("room"), room},
                    {QStringLiteral("username"), username},
                    {QStringLiteral("display"), username}};
                // TextRoom requests travel over the data channel as compact JSON text, each with a
                // fresh transaction.
                handle->sendData(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
            }
        });
        QObject::connect(handle, &JanusPlugin::dataChannelMessages, handle, [this](const DataChannelMessage &m) {
            const QJsonObject message = QJsonDocument::fromJson(m.text.toUtf8()).object();
            const QString kind = message.value(QStringLiteral("textroom")).toString();
            if (kind == QLatin1String("success") && message.contains(QStringLiteral("participants"))) {
                joined = true;
            } else if (kind == QLatin1String("message") &&
                       message.value(QStringLiteral("from")).toString() != username) {
                received.append(message.value(QStringLiteral("text")).toString());
            }
        });
    }
};

TEST_F(GatewayTest, TextTravelsBetweenTwoTextRoomParticipants) {
    Participant client(env, 440);
    Participant agent(env, 660);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(agent.open());
    const QString room = QStringLiteral("fixed-chat");
    Chat clientChat;
    clientChat.handle = client.attach<JanusTextRoomPlugin>();
    // A UUID in each username keeps participants distinct across runs in the fixed room.
    clientChat.username = QStringLiteral("client-") + QUuid::createUuid().toString(QUuid::Id128);
    Chat agentChat;
    agentChat.handle = agent.attach<JanusTextRoomPlugin>();
    agentChat.username = QStringLiteral("agent-") + QUuid::createUuid().toString(QUuid::Id128);
    for (Chat *chat : {&clientChat, &agentChat}) {
        ASSERT_TRUE(chat->handle);
        // wire runs before setup, so the Open state that triggers the join cannot be missed.
        chat->wire(room);
        ASSERT_TRUE(settleVoid(chat->handle->setup()));
    }
    for (Chat *chat : {&clientChat, &agentChat}) {
        ASSERT_TRUE(waitFor([&] { return chat->open; }, 30s)) << "data channel did not open";
        // Both sides must be joined before sending, or the client could miss the text.
        ASSERT_TRUE(waitFor([&] { return chat->joined; }, 30s)) << "join not confirmed";
    }
    const QJsonObject text{{QStringLiteral("textroom"), QStringLiteral("message")},
                           {QStringLiteral("transaction"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                           {QStringLiteral("room"), room},
                           {QStringLiteral("text"), QStringLiteral("{\"action\":\"ping\"}")}};
    agentChat.handle->sendData(QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(waitFor([&] { return !clientChat.received.isEmpty(); }, 20s));
    // The received text matches the sent string exactly, with no extra decoding.
    EXPECT_EQ(clientChat.received.first(), QStringLiteral("{\"action\":\"ping\"}"));
    EXPECT_TRUE(agentChat.received.isEmpty());  // its own message is filtered out
}

}  // namespace
