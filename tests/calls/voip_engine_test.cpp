// The call engine's phases, guards and deferrals, over fakes of everything it reaches.

#include "blocs/voip/connectivity_source.h"
#include "data/api/api_exceptions.h"
#include "engine_fixture.h"

namespace calls_test {
namespace {

TEST_F(EngineTest, ACallRingsConnectsAndEndsWithTheBackendToldAndNothingLeftOpen) {
    ring();
    EXPECT_EQ(calls->state().ongoingCall->callStatus, CallStatus::ringing);
    EXPECT_EQ(alert.shown, QStringList{"c-1 Agnes Agent"});
    // The ringing status is mirrored once and the call's channel opens while it rings.
    ASSERT_TRUE(waitUntil([&] { return channel.opened.contains("c-1"); }));
    EXPECT_EQ(backend.count("update c-1 Ringing"), 1);
    EXPECT_EQ(backend.count("ack c-1"), 1);

    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::inCall; }));
    ASSERT_EQ(voice.setups.size(), 1);
    EXPECT_EQ(voice.setups[0].callId, "c-1");
    EXPECT_EQ(voice.setups[0].token, "gateway-secret");  // from memory: never persisted
    EXPECT_EQ(voice.setups[0].endpoint, "wss://gateway.test/janus");
    EXPECT_EQ(calls->state().ongoingCall->callStatus, CallStatus::connected);
    EXPECT_TRUE(calls->state().audioBridgeConnected);
    EXPECT_GE(alert.dismissed, 1);
    ASSERT_TRUE(waitUntil([&] { return backend.count("ready c-1") == 2; }));

    // The client's own hang-up: "hanging up" shows at once, the backend hears it.
    engine->add(VoipEvents::CallEnded{false, true});
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_TRUE(statuses.contains(CallStatus::disconnecting));
    EXPECT_TRUE(phases.contains(Phase::ended));
    EXPECT_EQ(backend.count("end c-1 device-under-test"), 1);
    EXPECT_FALSE(voice.open);
    EXPECT_GE(share.disposed, 1);
    EXPECT_GE(remote.stops, 1);
    EXPECT_EQ(remote.stopReasons.value(0), "this client ended the call");
    EXPECT_FALSE(calls->state().ongoingCall);
    EXPECT_FALSE(calls->state().showCallScreen);
    EXPECT_FALSE(calls->state().audioBridgeConnected);
    EXPECT_TRUE(channel.closed.contains("c-1"));
    EXPECT_TRUE(engine->hasReconcilerFor("c-1") || backend.count("status c-1") > 0);
    EXPECT_FALSE(engine->isCallEndInProgress());
    // No secret ever reaches a log line.
    for (const QString &line : printed) {
        EXPECT_FALSE(line.contains("pin-4321") || line.contains("gateway-secret")) << line.toStdString();
    }
}

// Every end asks for the device id; each answer is a copy of the one the device's service
// keeps, and must hand back exactly the reference it took, or a few calls later the kept id
// is freed under its owner and read back as garbage at the next accept. The third end reads
// the freed id (AddressSanitizer reports it at once; a plain build's heap check aborts).
TEST_F(EngineTest, DecliningAndEndingCallsLeaveTheKeptDeviceIdIntact) {
    deviceId = QStringLiteral("device-") + QString::number(4711);  // counted, unlike a literal
    const QString witness = deviceId;
    build();
    for (const char *uuid : {"c-1", "c-2"}) {
        ring(QString::fromLatin1(uuid));
        engine->add(VoipEvents::RejectCall{true, true});
        ASSERT_TRUE(settleIn(Phase::idle));
    }
    connect(QStringLiteral("c-3"));
    engine->add(VoipEvents::CallEnded{true, true});
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_TRUE(waitUntil([&] { return backend.count(QStringLiteral("end c-3")) >= 1; }, 5s));
    EXPECT_EQ(backend.count(QStringLiteral("end c-1 device-4711")), 1);
    EXPECT_FALSE(witness.isDetached()) << "a reference to the kept device id was given back twice";
    EXPECT_EQ(deviceId, witness);
}

// The agent cancels a ringing call: the ringtone and dialog go at once, not after the
// teardown's wait.
TEST_F(EngineTest, ACallCancelledWhileRingingStopsItsAlertBeforeTheTeardownWaits) {
    reconcileDelay = 30s;
    build();
    ring();
    ASSERT_EQ(alert.dismissed, 0);
    engine->add(VoipEvents::CallEnded{false, false, QStringLiteral("c-1")});
    ASSERT_TRUE(waitUntil([&] { return engine->isTeardownInFlight(); }));
    ASSERT_TRUE(waitUntil([&] { return alert.dismissed >= 1; }));
    EXPECT_TRUE(engine->isTeardownInFlight()) << "the teardown still waits";
    EXPECT_EQ(remote.stopReasons.value(0), "the call ended") << "the agent ended it, not this client";
}

// The agent cancels a ringing call and calls straight back: the new call rings and can be
// answered at once; only the ended call's reconciliation with the backend waits.
TEST_F(EngineTest, ACallBackRightAfterTheAgentCancelledRingsAndCanBeAnswered) {
    reconcileDelay = 30s;
    build();
    ring("c-1");
    engine->add(VoipEvents::CallEnded{false, false, QStringLiteral("c-1")});
    engine->add(VoipEvents::IncomingCall{callRecord("c-2")});
    ASSERT_TRUE(
        waitUntil([&] { return phase() == Phase::ringing && engine->state().callState.call()->uuid == "c-2"; }));
    EXPECT_EQ(alert.shown.last(), "c-2 Agnes Agent");
    EXPECT_EQ(backend.count("ack c-2"), 1);
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::inCall; }));
    EXPECT_EQ(calls->state().ongoingCall->uuid, "c-2");
    EXPECT_TRUE(voice.open);
    EXPECT_EQ(backend.count("status c-1"), 0);  // the ended call's reconciliation still waits
    EXPECT_TRUE(engine->isTeardownInFlight());
}

// A rebuild that starts while the accept is still setting the voice up takes the voice
// over. The accept's set-up, stopped under it, neither shows the call connected without
// a voice nor ends a call that the rebuild saves.
TEST_F(EngineTest, ARebuildDuringTheAcceptsSetUpOwnsTheVoiceAndConnectsTheCall) {
    struct Case {
        const char *name;
        std::optional<VoiceSetupError> tornDownError;
    };
    const QList<Case> cases{
        {"the accept's set-up returns quietly", std::nullopt},
        {"the accept's set-up fails", VoiceSetupError("AudioBridge attach failed: session gone", "callVoiceFailed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.requests.clear();
        voice.failWhenTornDown = c.tornDownError;
        ring();
        voice.setupGate.closed = true;
        engine->add(VoipEvents::AcceptCall{});
        ASSERT_TRUE(waitUntil([&] { return voice.setups.size() == 1; }));
        const int disposed = voice.disposed;
        const int aborted = voice.aborted;
        Q_EMIT voice.connectionFailed();
        ASSERT_TRUE(waitUntil([&] { return voice.disposed > disposed; }));
        ASSERT_TRUE(waitUntil([&] { return voice.setups.size() == 2; }));  // the rebuild's own set-up
        voice.setupGate.open();
        ASSERT_TRUE(waitUntil([&] { return phase() == Phase::inCall || phase() == Phase::idle; }));
        // Whatever the stopped set-up sets off (an end, a message) has run by now.
        ASSERT_TRUE(waitUntil([&] { return voice.aborted == aborted + 1; }));
        ASSERT_TRUE(drainEvents());
        EXPECT_EQ(phase(), Phase::inCall);
        EXPECT_EQ(voice.setups.size(), 2);
        EXPECT_TRUE(voice.open);
        EXPECT_TRUE(calls->state().audioBridgeConnected);
        EXPECT_TRUE(told.isEmpty());
        EXPECT_EQ(backend.count("end c-1"), 0);
        engine->add(VoipEvents::CallEnded{false, false});
        ASSERT_TRUE(settleIn(Phase::idle));
        engine->close();
        voice.setups.clear();
        build();
    }
}

// Events that arrive before their call, or for another call.
TEST_F(EngineTest, AnAcceptOrRejectBeforeItsCallIsReplayedForThatCallAndDroppedForAnother) {
    struct Case {
        const char *name;
        VoipEvent early;
        QString incoming;
        Phase settled;
        const char *log;
    };
    const QList<Case> cases{
        {"accept replayed", VoipEvents::AcceptCall{}, "c-1", Phase::inCall, "Auto-accepting deferred call c-1"},
        {"accept for another call", VoipEvents::AcceptCall{}, "c-2", Phase::ringing,
         "Discarding stale _pendingAcceptForUUID=c-1"},
        {"reject replayed", VoipEvents::RejectCall{}, "c-1", Phase::idle, "Auto-rejecting deferred call c-1"},
        {"reject for another call", VoipEvents::RejectCall{}, "c-2", Phase::ringing,
         "Discarding stale _pendingRejectForUUID=c-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        backend.requests.clear();
        // The call state already knows the call (a restored screen) while the engine is idle.
        calls->emit(CallState{}.withOngoingCall(callRecord("c-1")));
        engine->add(c.early);
        ASSERT_TRUE(waitUntil([&] { return engine->pendingAcceptForUuid() || engine->pendingRejectForUuid(); }));
        calls->emit(CallState{});
        engine->add(VoipEvents::IncomingCall{callRecord(c.incoming)});
        ASSERT_TRUE(waitUntil([&] { return logged(c.log); })) << c.log;
        ASSERT_TRUE(settleIn(c.settled));
        EXPECT_FALSE(engine->pendingAcceptForUuid());
        EXPECT_FALSE(engine->pendingRejectForUuid());
        engine->add(VoipEvents::CallEnded{false, false});
        ASSERT_TRUE(settleIn(Phase::idle));
    }
}

TEST_F(EngineTest, IncomingCallsForTheLiveCallOnlyAcknowledgeAndOthersAreIgnored) {
    connect("c-1");
    const int acks = backend.count("ack c-1");
    engine->add(VoipEvents::IncomingCall{callRecord("c-1")});
    engine->add(VoipEvents::IncomingCall{callRecord("c-2")});
    ASSERT_TRUE(waitUntil([&] { return backend.count("ack c-1") == acks + 1 && logged("Incoming call c-2 ignored"); }));
    EXPECT_EQ(backend.count("ack c-2"), 0);
    EXPECT_EQ(engine->state().callState.call()->uuid, "c-1");
    EXPECT_EQ(phase(), Phase::inCall);
}

TEST_F(EngineTest, AnEndDuringTheBackendAcceptStopsTheAcceptBeforeAnyVoice) {
    ring();
    backend.acceptGate.closed = true;
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return backend.count("accept") == 1; }));
    engine->add(VoipEvents::CallEnded{false, false});
    ASSERT_TRUE(waitUntil([&] { return engine->isTeardownInFlight() || phase() == Phase::idle; }));
    backend.acceptGate.open();
    ASSERT_TRUE(settleIn(Phase::idle));
    ASSERT_TRUE(waitUntil([&] { return logged("Accept aborted after markCallAsAnswered for c-1"); }));
    EXPECT_TRUE(voice.setups.isEmpty());
    EXPECT_FALSE(engine->isCallEndInProgress());
    // A second call after that runs normally: no flag was left behind.
    connect("c-2");
}

TEST_F(EngineTest, ARejectWhileConnectingStopsTheSetUpAndTearsTheMediaDown) {
    ring();
    voice.setupGate.closed = true;
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return voice.setups.size() == 1; }));
    engine->add(VoipEvents::RejectCall{false, true});
    ASSERT_TRUE(waitUntil([&] { return backend.count("end c-1") == 1; }));
    EXPECT_EQ(phase(), Phase::idle);
    EXPECT_EQ(path, "/chats");  // left the call page
    EXPECT_GE(voice.disposed, 1);
    EXPECT_GE(share.disposed, 1);
    voice.setupGate.open();
    ASSERT_TRUE(waitUntil([&] { return voice.aborted == 1; }));
    EXPECT_FALSE(voice.open);
    ASSERT_TRUE(drainEvents());
    EXPECT_EQ(phase(), Phase::idle);  // the aborted accept never reports a connection
    EXPECT_FALSE(calls->state().ongoingCall);
    EXPECT_TRUE(channel.closed.contains("c-1"));
    EXPECT_FALSE(engine->hasReconcilerFor("c-1"));  // a reject schedules no reconciler
}

// The voice is one for every call: a call answered while the declined call's media are
// still going waits for them, which would otherwise close its voice.
TEST_F(EngineTest, ACallAnsweredWhileTheDeclinedCallsMediaGoKeepsItsVoice) {
    connect("c-1");
    share.gate.closed = true;  // the declined call's release holds before its voice goes
    engine->add(VoipEvents::RejectCall{false, true});
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::idle; }));
    ring("c-2");
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() != Phase::ringing; }));  // the accept has begun
    share.gate.open();
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::inCall; }));
    // The declined call's release has gone all the way: its channel closing is its last step.
    ASSERT_TRUE(waitUntil([&] { return channel.closed.contains("c-1"); }));
    ASSERT_TRUE(drainEvents());
    EXPECT_EQ(calls->state().ongoingCall->uuid, "c-2");
    EXPECT_TRUE(voice.open);
    EXPECT_TRUE(calls->state().audioBridgeConnected);
}

TEST_F(EngineTest, DuplicateAndStaleEndingsChangeNothing) {
    connect("c-1");
    share.gate.closed = true;
    engine->add(VoipEvents::CallEnded{false, true});
    engine->add(VoipEvents::CallEnded{false, true});
    ASSERT_TRUE(waitUntil([&] { return logged("teardown already in flight"); }));
    share.gate.open();
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_TRUE(logged("_onCallEnded: teardown already in flight, ignoring duplicate"));
    EXPECT_EQ(backend.count("end c-1"), 1);

    // An ending that names another call leaves the ringing one alone.
    ring("c-2");
    engine->add(VoipEvents::CallEnded{true, false, QStringLiteral("c-1")});
    ASSERT_TRUE(drainEvents());
    EXPECT_EQ(phase(), Phase::ringing);
    EXPECT_EQ(calls->state().ongoingCall->uuid, "c-2");
    // One that names none keeps the old rule: it ends what rings.
    engine->add(VoipEvents::CallEnded{true, false});
    ASSERT_TRUE(settleIn(Phase::idle));
}

// What the engine does when the backend will not let this device take the call.
TEST_F(EngineTest, ARefusedOrFailedAcceptEndsTheCallWithAMessageUnlessThisDeviceHoldsIt) {
    struct Case {
        const char *name;
        std::function<bool()> answer;
        QString status;
        std::optional<QString> acceptedBy;
        Phase settled;
        QString told;  // empty: nothing told
        bool endPosted;
        bool reconciled;
    };
    const auto refused = [] { return false; };
    const QList<Case> cases{
        {"final on the backend", refused, "Hangup", std::nullopt, Phase::idle, "callAlreadyEnded", false, true},
        {"held by another device", refused, "Accepted", QString("other"), Phase::idle, "callAcceptedElsewhere", false,
         false},
        {"held by this device", refused, "Accepted", kDevice, Phase::inCall, {}, false, false},
        {"accept failed", []() -> bool { throw std::runtime_error("500"); }, "Ringing", std::nullopt, Phase::idle,
         "callAcceptFailed", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.requests.clear();
        told.clear();
        backend.acceptAnswer = c.answer;
        backend.status = c.status;
        backend.acceptedBy = c.acceptedBy;
        ring("call-" + QString::fromLatin1(c.name).left(4));
        const QString uuid = engine->state().callState.call()->uuid;
        engine->add(VoipEvents::AcceptCall{});
        ASSERT_TRUE(waitUntil([&] { return backend.count("accept") == 1; }));
        ASSERT_TRUE(waitUntil([&] { return phase() == c.settled && !engine->isTeardownInFlight(); }));
        ASSERT_TRUE(drainEvents());
        EXPECT_EQ(told, c.told.isEmpty() ? QStringList{} : QStringList{c.told});
        EXPECT_EQ(backend.count("end " + uuid), c.endPosted ? 1 : 0);
        if (c.settled == Phase::idle) {
            // The debug print is throttled: a line may come a little after what it tells.
            const QString scheduled = "reconcile: scheduling backend reconciliation for " + uuid;
            EXPECT_EQ(c.reconciled ? waitUntil([&] { return logged(scheduled); }) : logged(scheduled), c.reconciled);
        } else {
            engine->add(VoipEvents::CallEnded{false, false});
            ASSERT_TRUE(settleIn(Phase::idle));
        }
        engine->close();
        build();
    }
}

TEST_F(EngineTest, AVoiceThatCannotJoinEndsTheCallAsALocalHangUpWithItsMessage) {
    ring();
    voice.failWith = VoiceSetupError("join refused: error_code: 485", "callRoomGone");
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return told == QStringList{"callRoomGone"}; }));
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_EQ(backend.count("end c-1"), 1);
    EXPECT_FALSE(phases.contains(Phase::inCall));
    EXPECT_FALSE(calls->state().ongoingCall);
}

TEST_F(EngineTest, ABrokenCallRecordNeverRingsAndTheAgentSideIsEnded) {
    const QList<std::pair<const char *, std::function<void(AppCallData &)>>> cases{
        {"no address", [](AppCallData &c) { c.endpoint.reset(); }},
        {"http address", [](AppCallData &c) { c.endpoint = "http://gateway.test/janus"; }},
        {"address without host", [](AppCallData &c) { c.endpoint = "wss://"; }},
        {"no PIN", [](AppCallData &c) { c.callPin = ""; }},
        {"no token", [](AppCallData &c) { c.token.reset(); }},
    };
    for (const auto &[name, breakIt] : cases) {
        SCOPED_TRACE(name);
        told.clear();
        backend.requests.clear();
        AppCallData call = callRecord("broken");
        breakIt(call);
        engine->add(VoipEvents::IncomingCall{call});
        ASSERT_TRUE(waitUntil([&] { return backend.count("end broken") == 1; }));
        EXPECT_EQ(told, QStringList{"callRecordInvalid"});
        EXPECT_EQ(phase(), Phase::idle);
        EXPECT_TRUE(alert.shown.isEmpty());
        engine->close();
        build();
    }
}

TEST_F(EngineTest, TheCallChannelEndsTheCallForTheOtherSidesStatuses) {
    struct Case {
        const char *name;
        bool connected;
        QJsonObject message;
        QString backendStatus;  // what the backend holds meanwhile
        Phase settled;
        int endPosts;  // "/endCall" from this device, the reconciler's included
    };
    const QList<Case> cases{
        {"accepted here",
         false,
         {{"status", "Accepted"}, {"callId", "c-1"}, {"acceptedByDeviceId", kDevice}},
         "Accepted",
         Phase::ringing,
         0},
        {"accepted elsewhere",
         false,
         {{"status", "Accepted"}, {"callId", "c-1"}, {"acceptedByDeviceId", "other"}},
         "Accepted",
         Phase::idle,
         0},  // no reconciler: it would end the other device's call
        {"hang-up of another call", true, {{"status", "Hangup"}, {"callId", "c-9"}}, "Accepted", Phase::inCall, 0},
        {"no call id", true, {{"status", "Hangup"}}, "Accepted", Phase::inCall, 0},
        {"finished", true, {{"status", "Finished"}, {"callId", "c-1"}}, "Finished", Phase::idle, 0},
        // "Not Answer" is not final: the reconciler forces the end once.
        {"not answered while in call",
         true,
         {{"status", "Not Answer"}, {"callId", "c-1"}},
         "Not Answer",
         Phase::idle,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.requests.clear();
        backend.status = "Accepted";
        if (c.connected) {
            connect("c-1");
        } else {
            ring("c-1");
        }
        backend.status = c.backendStatus;
        channel.publish("c-1", c.message);
        ASSERT_TRUE(drainEvents());  // an end the message set off has begun
        ASSERT_TRUE(settleIn(c.settled));
        // A reconciliation goes on until the backend reports the call final.
        ASSERT_TRUE(waitUntil([&] { return !engine->hasReconcilerFor("c-1"); }));
        ASSERT_TRUE(drainEvents());
        EXPECT_EQ(backend.count("end c-1"), c.endPosts);
        EXPECT_EQ(backend.count("status c-1") > 0,
                  c.settled == Phase::idle && c.endPosts + (c.backendStatus == "Finished") > 0);
        engine->close();
        build();
    }
}

TEST_F(EngineTest, ARemoteControlRequestReachesTheConsentCollaboratorWithTheAgentsName) {
    connect("c-1");
    channel.publish("c-1", {{"status", "requestRemoteControl"}, {"callId", "c-1"}, {"agentName", "Agnes"}});
    channel.publish("c-1", {{"status", "requestRemoteControl"}, {"callId", "c-1"}});
    channel.publish("c-1", {{"status", "remoteControlCanceled"}, {"callId", "c-1"}, {"reason", "timeout"}});
    ASSERT_TRUE(waitUntil([&] { return remote.canceledFor.size() == 1; }));
    EXPECT_EQ(remote.requestedBy, (QStringList{"c-1 Agnes", "c-1 tr:supportAgentDefault"}));
    EXPECT_EQ(phase(), Phase::inCall);
}

TEST_F(EngineTest, ClosingTheEngineClosesTheConsentStillAsking) {
    connect("c-1");
    channel.publish("c-1", {{"status", "requestRemoteControl"}, {"callId", "c-1"}, {"agentName", "Agnes"}});
    ASSERT_TRUE(waitUntil([&] { return remote.requestedBy.size() == 1; }));
    const int stopsBefore = remote.stops;
    engine->close();
    EXPECT_EQ(remote.stops, stopsBefore + 1);
}

// Sign-out closes the engine while an ended call still pauses before its reconciliation:
// the end finishes at once and schedules nothing, rather than staying suspended with its call.
TEST_F(EngineTest, ClosingTheEngineFinishesAnEndStillPausingAndReconcilesNothing) {
    reconcileDelay = 30s;
    build();
    connect("c-1");
    engine->add(VoipEvents::CallEnded{true, true, QStringLiteral("c-1")});
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::idle && engine->isTeardownInFlight(); }));
    engine->close();
    EXPECT_FALSE(engine->isTeardownInFlight());
    EXPECT_FALSE(engine->hasReconcilerFor("c-1"));
}

TEST_F(EngineTest, LostChannelHistoryAsksTheBackendAndEndsOnlyAFinalCall) {
    connect("c-1");
    backend.status = "Accepted";
    channel.loseHistory("c-1");
    ASSERT_TRUE(waitUntil([&] { return backend.count("status c-1") == 1; }));
    ASSERT_TRUE(drainEvents());
    EXPECT_EQ(phase(), Phase::inCall);
    backend.status = "Hangup";
    channel.loseHistory("c-1");
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_EQ(backend.count("end c-1"), 0);
}

TEST_F(EngineTest, SignOutEndsTheCallOnTheBackendFirstAndDropsTheChannelClient) {
    connect("c-1");
    await(engine->endCallForSignOut());
    EXPECT_EQ(backend.count("end c-1 device-under-test"), 1);  // posted before the sign-out goes on
    EXPECT_EQ(channel.resets, 1);
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_FALSE(voice.open);
    ASSERT_TRUE(drainEvents());
    EXPECT_FALSE(engine->hasReconcilerFor("c-1"));
    EXPECT_EQ(backend.count("end c-1"), 1);
}

TEST_F(EngineTest, AFailedConnectionRebuildsTheVoiceAndAFailedRebuildEndsTheCall) {
    connect("c-1");
    calls->emit(calls->state().with([](CallState &s) { s.muted = true; }));
    Q_EMIT voice.connectionFailed();
    ASSERT_TRUE(waitUntil([&] { return voice.setups.size() == 2 && voice.open; }));
    EXPECT_EQ(voice.setups[1].callPin, "pin-4321");  // the PIN and token kept in memory
    EXPECT_EQ(voice.mutes, QList<bool>{true});       // the mute survives the rebuild
    EXPECT_TRUE(share.toggles.isEmpty());            // nothing was shared before: nothing is shared again
    EXPECT_EQ(phase(), Phase::inCall);

    // A share that was running is started again on the rebuilt voice.
    calls->emit(calls->state().with([](CallState &s) { s.ongoingCall->isScreenSharing = true; }));
    Q_EMIT voice.connectionFailed();
    ASSERT_TRUE(waitUntil([&] { return voice.setups.size() == 3 && voice.open; }));
    ASSERT_TRUE(waitUntil([&] { return share.toggles == QList<bool>{true}; }));

    voice.failWith = VoiceSetupError("gateway unreachable", "callConnectionLost");
    Q_EMIT voice.gatewayLost("gateway connection lost");
    ASSERT_TRUE(waitUntil([&] { return told == QStringList{"callConnectionLost"}; }));
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_EQ(backend.count("end c-1"), 1);
}

TEST_F(EngineTest, MuteNeedsAVoiceConnection) {
    await(engine->muteCall("c-1", true));
    EXPECT_FALSE(calls->state().muted);
    EXPECT_TRUE(voice.mutes.isEmpty());
    connect("c-1");
    await(engine->muteCall("c-1", true));
    EXPECT_TRUE(calls->state().muted);
    EXPECT_EQ(voice.mutes, QList<bool>{true});
}

// The call timer counts the call, not the page that shows it: the engine records when the
// call connected and when its hang-up began, once per call, and both go with the call.
TEST_F(EngineTest, TheConnectedAndHangUpMomentsAreRecordedOncePerCallAndGoWithIt) {
    const QDateTime start = now;
    std::optional<CallState> hangingUp;
    QObject::connect(calls.get(), &CubitBase::stateChanged, [&] {
        const std::optional<AppCallData> &call = calls->state().ongoingCall;
        if (!hangingUp && call && call->callStatus == CallStatus::disconnecting) {
            hangingUp = calls->state();
        }
    });
    ring();
    EXPECT_FALSE(calls->state().connectedAt);
    now = start.addSecs(5);
    engine->add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return phase() == Phase::inCall; }));
    EXPECT_EQ(calls->state().connectedAt, start.addSecs(5));
    EXPECT_FALSE(calls->state().toJson().contains(QStringLiteral("connectedAt"))) << "a call never outlives the run";

    now = start.addSecs(45);
    await(engine->muteCall("c-1", true));  // later changes of the call keep its moment
    EXPECT_TRUE(calls->state().muted);
    EXPECT_EQ(calls->state().connectedAt, start.addSecs(5));

    engine->add(VoipEvents::CallEnded{false, true});
    ASSERT_TRUE(settleIn(Phase::idle));
    ASSERT_TRUE(hangingUp.has_value());
    EXPECT_EQ(hangingUp->connectedAt, start.addSecs(5));
    EXPECT_EQ(hangingUp->hangingUpAt, start.addSecs(45));
    EXPECT_FALSE(calls->state().connectedAt);
    EXPECT_FALSE(calls->state().hangingUpAt);

    // The next call counts from its own connection; the agent's hang-up clears it too.
    now = start.addSecs(100);
    connect(QStringLiteral("c-2"));
    EXPECT_EQ(calls->state().connectedAt, start.addSecs(100));
    EXPECT_FALSE(calls->state().hangingUpAt);
    backend.status = QStringLiteral("Hangup");
    channel.publish(QStringLiteral("c-2"), {{"status", "Hangup"}, {"callId", "c-2"}});
    ASSERT_TRUE(settleIn(Phase::idle));
    EXPECT_FALSE(calls->state().connectedAt);
}

TEST_F(EngineTest, StartUpClearsAStalePersistedCallButKeepsTheLiveOne) {
    calls->emit(CallState{}.withOngoingCall(callRecord("old").withCallStatus(CallStatus::connected)));
    await(engine->handleVoipSetup());
    EXPECT_EQ(calls->state(), CallState{});

    ring("c-1");
    calls->emit(calls->state().withShowCallScreen(false));
    await(engine->handleVoipSetup());
    EXPECT_TRUE(calls->state().showCallScreen);
    EXPECT_EQ(calls->state().ongoingCall->uuid, "c-1");
}

// A network change rebuilds the voice of an accepted call; before it only the flag clears.
TEST_F(EngineTest, ARealNetworkChangeClearsTheBridgeFlagAndRebuildsAnAcceptedCall) {
    class Connectivity : public ConnectivitySource {
    public:
        QStringList now{QStringLiteral("ethernet")};
        QCoro::Task<QStringList> current() override { co_return now; }
    };
    auto source = std::make_shared<Connectivity>();
    VoipCubit::Services s;
    s.callCubit = calls.get();
    s.backend = &backend;
    s.voice = &voice;
    s.connectivity = source;
    s.logger = &LoggerRepository::instance();
    VoipCubit::Timing t;
    t.reconcileDelay = 0ms;
    t.rebuildDelay = 0ms;
    VoipCubit watched(s, t);
    await(watched.initConnectivity());
    // The first settled result is only the baseline: it changes nothing.
    ASSERT_TRUE(waitUntil([&] { return logged("Initial connectivity state recorded"); }, 5s));

    calls->emit(calls->state().with([](CallState &c) { c.audioBridgeConnected = true; }));
    Q_EMIT source->changed({"none"});
    ASSERT_TRUE(waitUntil([&] { return !calls->state().audioBridgeConnected; }, 5s));
    EXPECT_TRUE(voice.setups.isEmpty());  // no accepted call: nothing to rebuild

    watched.add(VoipEvents::IncomingCall{callRecord("c-1")});
    ASSERT_TRUE(waitUntil([&] { return watched.state().callState.phase() == Phase::ringing; }));
    watched.add(VoipEvents::AcceptCall{});
    ASSERT_TRUE(waitUntil([&] { return watched.state().callState.phase() == Phase::inCall; }));
    Q_EMIT source->changed({"wifi"});
    ASSERT_TRUE(waitUntil([&] { return voice.setups.size() == 2 && voice.open; }, 5s));
    EXPECT_EQ(watched.state().callState.phase(), Phase::inCall);
    watched.disposeConnectivity();
}

// The backend's word on a call; a failure answers "not finished", so an outage never hides a
// live call.
TEST_F(EngineTest, IsCallFinishedAnswersFromTheStatusAndFailuresAnswerNo) {
    class Statuses : public FakeCallBackend {
    public:
        std::function<QJsonObject()> reply;
        QCoro::Task<QJsonObject> getCallStatus(QString) override { co_return reply(); }
    };
    struct Case {
        const char *name;
        std::function<QJsonObject()> reply;
        bool finished;
        QString logged;
    };
    const auto status = [](const char *word) { return [word] { return statusRecord("c1", word); }; };
    const QList<Case> cases{
        {"hang-up", status("Hangup"), true, {}},
        {"rejected", status("Rejected"), true, {}},
        {"finished", status("Finished"), true, {}},
        {"not answered", status("Not Answer"), false, {}},
        {"unauthorised",
         []() -> QJsonObject {
             throw UnauthorizedException(ApiRequest{}, std::nullopt, ApiErrorKind::badResponse, QString("nope"));
         },
         false, "Unauthorized in isCallFinished (not logging out): "},
        {"anything else", []() -> QJsonObject { throw std::runtime_error("boom"); }, false,
         "isCallFinished error: boom"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        Statuses statuses;
        statuses.reply = c.reply;
        VoipCubit::Services s;
        s.backend = &statuses;
        s.logger = &LoggerRepository::instance();
        VoipCubit asked(s);
        EXPECT_EQ(await(asked.isCallFinished("c1")), c.finished);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(logged(c.logged));
        }
    }
}

}  // namespace
}  // namespace calls_test
