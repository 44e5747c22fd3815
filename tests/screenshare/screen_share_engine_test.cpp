/*
 * Checks the screen share's tier rule, its quality policy, its sender parameters and its engine.
 * The table and parameterised tests feed bitrate and congestion samples to tierForBitrate and
 * ScreenQualityPolicy and check the tier they choose; the hold test drives the policy's clock by
 * hand. The encoding test checks what VideoRoomSharePublisher::parametersFor makes of bare and
 * layered senders. The engine tests build a ScreenShareEngine over the fakes, with a CallCubit
 * already holding a connected call, and read the order of its steps from one shared Journal. Gates
 * hold the picker, the leave and the channel teardown, so a test can act while those steps are
 * pending, and TearDown opens them before the engine goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/screen_share/screen_share_engine.h"
#include "blocs/voip/screen_share/video_room_share_publisher.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "relvane/session/janus_session.h"
#include "share_fakes.h"

using namespace std::chrono_literals;
using namespace share_test;
using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// ---------------------------------------------------------------------------------------
// The tier rule

TEST(ScreenShareTierTest, TheTierForABitrateIsTheBestOneItReaches) {
    // Each row pairs a bitrate in kbps with the tier the test expects. The rows probe both sides
    // of the 50 and 2500 boundaries, a middle value, zero and NaN; NaN is expected to fall to the
    // lowest tier, t10Min.
    const struct {
        double kbps;
        ScreenShareTier tier;
    } cases[] = {
        {0, ScreenShareTier::t10Min},     {49.9, ScreenShareTier::t10Min},
        {50, ScreenShareTier::t9VPoor},   {2499.9, ScreenShareTier::t2High},
        {2500, ScreenShareTier::t1Ultra}, {9000, ScreenShareTier::t1Ultra},
        {925, ScreenShareTier::t4Mid},    {std::numeric_limits<double>::quiet_NaN(), ScreenShareTier::t10Min},
    };
    // Streaming the bitrate into the failure message names the failing row, since the two tiers
    // alone do not say which row failed.
    for (const auto &c : cases) {
        EXPECT_EQ(tierForBitrate(c.kbps), c.tier) << c.kbps;
    }
}

// One scenario for the policy: the tier in force for every sample, the samples in order, and the
// change expected for the last sample, where nullopt means the tier stays.
struct PolicyCase {
    const char *name;
    ScreenShareTier current;
    QList<ScreenQualitySample> samples;
    std::optional<ScreenShareTier> expected;  // after the last sample
};

// Gives gtest the case's name when it prints a parameter, in place of a byte dump of the struct.
void PrintTo(const PolicyCase &c, std::ostream *os) {
    *os << c.name;
}

class ScreenQualityPolicyTest : public ::testing::TestWithParam<PolicyCase> {};

// The tier passed in stays c.current for every sample and tierApplied is never called, so each
// case starts with no hold. Only the decision returned for the final sample is checked; earlier
// decisions are overwritten.
TEST_P(ScreenQualityPolicyTest, MovesTheTierOnlyOnEvidence) {
    const PolicyCase &c = GetParam();
    ScreenQualityPolicy policy;
    const auto start = ScreenQualityPolicy::Clock::now();
    std::optional<ScreenShareTier> next;
    for (qsizetype i = 0; i < c.samples.size(); ++i) {
        // Sample i is stamped 3·i seconds after start, so a two-sample case spans 3 s and a
        // three-sample case 6 s.
        next = policy.onSample(c.samples[i], c.current, start + std::chrono::seconds(3 * i)).next;
    }
    EXPECT_EQ(next, c.expected);
}

// A sample carrying only a bitrate, with loss and round trip left empty.
ScreenQualitySample kbps(double value) {
    return {value, std::nullopt, std::nullopt};
}
// A sample with loss and round-trip figures beside the bitrate; rttMs is in milliseconds.
ScreenQualitySample congested(double value, double loss, double rttMs) {
    return {value, loss, rttMs};
}

// The last lambda turns each case's name into its test name, so every name must be a valid gtest
// identifier and unique in the suite. For example, in FullUseMovesUpSeveralSteps three samples of
// 2600 to 2800 kbps, all at or above 2500, are expected to lift t3HighMid straight to t1Ultra, two
// tiers at once. In ContentLimitedKeepsTheTier, 1000 and 1100 kbps at t3HighMid change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenQualityPolicyTest,
    ::testing::Values(
        PolicyCase{"OneSampleDecidesNothing", ScreenShareTier::t3HighMid, {kbps(3000)}, std::nullopt},
        PolicyCase{"ContentLimitedKeepsTheTier", ScreenShareTier::t3HighMid, {kbps(1000), kbps(1100)}, std::nullopt},
        PolicyCase{"FullUseMovesUpSeveralSteps",
                   ScreenShareTier::t3HighMid,
                   {kbps(2600), kbps(2700), kbps(2800)},
                   ScreenShareTier::t1Ultra},
        PolicyCase{"SameTierIsNoChange", ScreenShareTier::t4Mid, {kbps(900), kbps(950)}, std::nullopt},
        PolicyCase{"LossOverTheWindowStepsDownOnce",
                   ScreenShareTier::t1Ultra,
                   {congested(3400, 0.08, 40), congested(3450, 0.12, 40)},
                   ScreenShareTier::t2High},
        PolicyCase{"LongRoundTripsStepDownOnce",
                   ScreenShareTier::t3HighMid,
                   {congested(1750, 0, 450), congested(1780, 0, 600)},
                   ScreenShareTier::t4Mid},
        PolicyCase{"CongestionStepsDownEvenWhenContentLimited",
                   ScreenShareTier::t1Ultra,
                   {congested(400, 0.2, 50), congested(380, 0.2, 50)},
                   ScreenShareTier::t2High},
        PolicyCase{"OneLossyWindowIsNotEvidence",
                   ScreenShareTier::t1Ultra,
                   {congested(3400, 0, 40), congested(3450, 0.3, 40)},
                   std::nullopt},
        PolicyCase{"TheLastTierStays",
                   ScreenShareTier::t10Min,
                   {congested(80, 0.3, 900), congested(80, 0.3, 900)},
                   std::nullopt}),
    [](const ::testing::TestParamInfo<PolicyCase> &param) { return std::string(param.param.name); });

// The first half checks the ordinary hold after tierApplied; the second checks the longer wait for
// an upgrade after a congestion step down.
TEST(ScreenQualityPolicyHoldTest, AChangeHoldsTheNextOneAndACongestionStepHoldsUpgradesLonger) {
    ScreenQualityPolicy policy;
    const auto t0 = ScreenQualityPolicy::Clock::now();
    // Starts the hold at t0, so the samples below are measured against it.
    policy.tierApplied(t0);
    policy.onSample(kbps(2700), ScreenShareTier::t3HighMid, t0 + 1s);
    // Full use has been seen, but at 4 s the hold has not yet run out.
    EXPECT_FALSE(policy.onSample(kbps(2800), ScreenShareTier::t3HighMid, t0 + 4s).next);  // within 5 s
    // At 7 s the hold is over, and the samples above 2500 kbps lift t3HighMid to t1Ultra in one
    // move.
    EXPECT_EQ(policy.onSample(kbps(2800), ScreenShareTier::t3HighMid, t0 + 7s).next, ScreenShareTier::t1Ultra);

    // Congestion at t2High steps down; the sender then fills its new cap, which alone would
    // move it straight back up. Upgrades wait until the path has been clean for a while.
    ScreenQualityPolicy congestedPolicy;
    // No tierApplied precedes these two congested samples, so no hold stands in the way of the
    // step down at 3 s.
    congestedPolicy.onSample(congested(2500, 0.1, 50), ScreenShareTier::t2High, t0);
    ASSERT_EQ(congestedPolicy.onSample(congested(2500, 0.1, 50), ScreenShareTier::t2High, t0 + 3s).next,
              ScreenShareTier::t3HighMid);
    // Starts the hold from the step down.
    congestedPolicy.tierApplied(t0 + 3s);
    congestedPolicy.onSample(congested(1800, 0, 50), ScreenShareTier::t3HighMid, t0 + 9s);
    // Nine seconds after the step down the ordinary hold is over, yet clean samples still lift
    // nothing: after congestion an upgrade waits longer.
    EXPECT_FALSE(congestedPolicy.onSample(congested(1900, 0, 50), ScreenShareTier::t3HighMid, t0 + 12s).next);
    // Thirty-seven seconds after the step down the upgrade to t2High goes through.
    EXPECT_EQ(congestedPolicy.onSample(congested(1900, 0, 50), ScreenShareTier::t3HighMid, t0 + 40s).next,
              ScreenShareTier::t2High);
}

TEST(ScreenShareEncodingTest, TheSenderIsCappedAtTheTierWithOnlyTheFullSizeLayerOn) {
    // A sender without layers gets the three, "h" at the tier's values.
    relvane::RtpParameters bare = VideoRoomSharePublisher::parametersFor({}, ScreenShareTier::t6Low);
    EXPECT_EQ(bare.degradationPreference, "maintain-framerate");
    EXPECT_EQ(bare.codecs, QStringList{"vp8"});
    ASSERT_EQ(bare.encodings.size(), 3);
    EXPECT_EQ(bare.encodings[0].rid, "h");
    EXPECT_TRUE(bare.encodings[0].active);
    // The tier's cap is in bits per second: t6Low gives 600 000 here, and t10Min gives 80 000
    // below.
    EXPECT_EQ(bare.encodings[0].maxBitrate, 600'000);
    EXPECT_EQ(bare.encodings[0].maxFramerate, 50.0);
    // The two smaller layers exist but stay inactive, at half and quarter size, so only the
    // full-size layer sends.
    EXPECT_FALSE(bare.encodings[1].active);
    EXPECT_EQ(bare.encodings[1].scaleResolutionDownBy, 2.0);
    EXPECT_FALSE(bare.encodings[2].active);
    EXPECT_EQ(bare.encodings[2].scaleResolutionDownBy, 4.0);

    // Existing layers: "m" and "l" go off whatever they were; any other rid sends at full size.
    relvane::RtpParameters layered;
    // Starts from t1Ultra's encodings, then turns "m" on and halves "h", so the test can see
    // parametersFor override both.
    layered.encodings = VideoRoomSharePublisher::encodingsFor(ScreenShareTier::t1Ultra);
    layered.encodings[1].active = true;
    layered.encodings[0].scaleResolutionDownBy = 2.0;
    // An inactive layer with an unknown rid, appended as the fourth encoding; it is expected to
    // come back active at full size with the tier's cap.
    relvane::RtpEncoding other;
    other.rid = QStringLiteral("x");
    other.active = false;
    layered.encodings << other;
    const relvane::RtpParameters capped = VideoRoomSharePublisher::parametersFor(layered, ScreenShareTier::t10Min);
    EXPECT_TRUE(capped.encodings[0].active);
    EXPECT_EQ(capped.encodings[0].maxBitrate, 80'000);
    EXPECT_EQ(capped.encodings[0].maxFramerate, 15.0);
    // The halving set on "h" above is undone.
    EXPECT_EQ(capped.encodings[0].scaleResolutionDownBy, 1.0);
    EXPECT_FALSE(capped.encodings[1].active);
    EXPECT_FALSE(capped.encodings[2].active);
    EXPECT_TRUE(capped.encodings[3].active);
    EXPECT_EQ(capped.encodings[3].maxBitrate, 80'000);
}

// ---------------------------------------------------------------------------------------
// The engine over fakes

class ShareEngineTest : public ::testing::Test {
protected:
    // Routes every log line into printed, then places a connected call with the audio bridge up
    // into the cubit; the engine needs both before a toggle acts, as the test that clears
    // audioBridgeConnected shows.
    void SetUp() override {
        LoggerRepository::instance().setSink([this](const QString &line) { printed << line; });
        // A five-second DioClient whose connectivity check answers false; it only has to exist to
        // build AuthRepository and CallCubit.
        dio = std::make_unique<DioClient>(
            DioClientOptions{std::chrono::seconds(5), ConnectivityService::fromFunction([] { return false; })});
        repository = std::make_unique<AuthRepository>(*dio, LoggerRepository::instance());
        calls = std::make_unique<CallCubit>(*repository, LoggerRepository::instance(),
                                            []() -> QCoro::Task<QString> { co_return QStringLiteral("device"); });
        AppCallData call;
        call.state = QStringLiteral("incoming");
        // These identifiers reappear in the journal: the uuid and pin in the channel step, and the
        // uuid, the client name with _screenshare appended, and the pin in the join.
        call.uuid = QStringLiteral("c-1");
        call.callStatus = CallStatus::connected;
        call.clientName = QStringLiteral("Ada");
        call.callPin = QStringLiteral("pin-1");
        call.token = QStringLiteral("secret");
        call.endpoint = QStringLiteral("ws://127.0.0.1:1/janus");
        CallState state;
        state.ongoingCall = call;
        state.audioBridgeConnected = true;
        calls->emit(state);
        build(true);
    }
    void TearDown() override {
        // Steps held by a gate end now, so that no suspended coroutine is left over at exit.
        leaveGate->open();
        channel.disposeGate.open();
        // Lets the coroutines released by the gates run before the engine is destroyed.
        spin(20ms);
        engine.reset();
        LoggerRepository::instance().resetSink();
    }

    // Builds a fresh engine over the fakes. The attach lambda reads picks, holdPicker and
    // gatewayHangs at the moment it attaches, while qualityHold is copied into the timing here, so
    // a test must change qualityHold before calling build.
    void build(bool withDataChannel) {
        ScreenShareEngine::Services s;
        s.callCubit = calls.get();
        s.voice = &voice;
        s.session = [this] { return &session; };
        // Each attach creates a new FakePublisher; the publisher field is a QPointer, so it reads
        // null once that object is deleted.
        s.attachPublisher = [this](relvane::JanusSession *) -> QCoro::Task<SharePublisher *> {
            journal.steps << QStringLiteral("attach");
            auto *p = new FakePublisher(journal);
            p->picks = picks;
            p->pickerGate.closed = holdPicker;
            // One leave gate serves every publisher, set closed or open at each attach from
            // gatewayHangs; because the gate is shared, a held leave can outlast its publisher.
            leaveGate->closed = gatewayHangs;
            p->hangupGate = leaveGate;
            publisher = p;
            co_return p;
        };
        // With a null channel the engine opens no data channel, which the test without a channel
        // checks.
        s.dataChannel = withDataChannel ? &channel : nullptr;
        s.pickerContext = [] { return nullptr; };
        // Records each backend notice as the call id and reason, so tests can tell a user's stop
        // from a teardown.
        s.remoteControlEnded = [this](QString callId, QString reason) -> QCoro::Task<void> {
            ended << callId + u' ' + reason;
            co_return;
        };
        s.log = [this](const QString &line) { printed << line; };
        ScreenShareEngine::Timing timing;
        // A short teardown step lets steps held by gates time out well within the tests'
        // two-second waits.
        timing.teardownStep = 100ms;
        // Both holds take qualityHold: 5 s by default, or 0 when a test sets it before build, in
        // which case every sample can act at once.
        timing.quality.hold = qualityHold;
        timing.quality.upgradeHold = qualityHold;
        engine = std::make_unique<ScreenShareEngine>(s, timing);
    }

    // Also false when no call is present.
    bool sharing() const { return calls->state().ongoingCall && calls->state().ongoingCall->isScreenSharing; }
    bool loading() const { return calls->state().isScreenSharingLoading; }
    bool logged(const QString &fragment) const {
        return std::any_of(printed.cbegin(), printed.cend(), [&](const QString &l) { return l.contains(fragment); });
    }
    // Runs a share to completion and clears the journal, so later expectations count only what
    // follows. ASSERT_TRUE in a void helper returns from the helper, not from the test.
    void share() {
        await(engine->toggle(false));
        ASSERT_TRUE(sharing());
        journal.steps.clear();
    }

    std::unique_ptr<DioClient> dio;
    std::unique_ptr<AuthRepository> repository;
    std::unique_ptr<CallCubit> calls;
    // Only its address is handed on, through the session function.
    relvane::JanusSession session{nullptr, nullptr};
    Journal journal;
    FakeVoice voice{journal};
    FakeDataChannel channel{journal};
    QPointer<FakePublisher> publisher;
    // Shared with each FakePublisher, so it outlives a publisher deleted while its leave is held.
    std::shared_ptr<Gate> leaveGate = std::make_shared<Gate>();
    bool picks = true;
    bool holdPicker = false;
    bool gatewayHangs = false;
    std::chrono::milliseconds qualityHold{5000};
    QStringList ended;
    QStringList printed;
    std::unique_ptr<ScreenShareEngine> engine;
};

TEST_F(ShareEngineTest, ASharePublishesInOrderAndShowsItsState) {
    // Keeps the picker open, so the in-between state can be checked.
    holdPicker = true;
    // Launches the toggle without awaiting it, so the test can inspect the cubit while the picker
    // is held.
    testing_support::detail::capture<void>(engine->toggle(false),
                                           std::make_shared<testing_support::detail::Outcome<void>>());
    ASSERT_TRUE(waitUntil([&] { return publisher && journal.count("picker") == 1; }));
    // While the picker is open the cubit shows loading but not yet sharing.
    EXPECT_TRUE(loading());
    EXPECT_FALSE(sharing());
    publisher->pickerGate.open();
    ASSERT_TRUE(waitUntil([&] { return sharing(); }));
    EXPECT_FALSE(loading());
    // Attach, data channel, picker, capture, the first encoding at t1Ultra and the quality watch
    // all come before the join, which is the last step.
    EXPECT_EQ(journal.steps, (QStringList{"attach", "channel c-1 pin-1", "picker", "capture", "encoding t1Ultra",
                                          "watch", "join c-1 Ada_screenshare pin-1"}));
    ASSERT_TRUE(engine->sharedSource());
    // 42 is the window id the fake source reports.
    EXPECT_EQ(engine->sharedSource()->windowId, 42u);
    EXPECT_EQ(engine->currentTier(), ScreenShareTier::t1Ultra);
}

TEST_F(ShareEngineTest, WithoutADataChannelNothingIsOpenedBesideTheShare) {
    // Replaces the engine with one that has no data channel.
    build(false);
    share();
    // The second toggle stops the share; neither the start nor the stop touched a channel.
    await(engine->toggle(false));
    EXPECT_EQ(journal.steps.filter("channel").size(), 0);
}

TEST_F(ShareEngineTest, ACancelledOrRefusedPickIsAFailedShareAndTheCallGoesOn) {
    for (const bool refused : {false, true}) {
        journal.steps.clear();
        // Both passes use a publisher that cancels. In the refused pass, capture throws after the
        // picker opens and before picks is read.
        picks = false;
        build(true);
        holdPicker = refused;  // a refused capture throws once the picker answers
        testing_support::detail::capture<void>(engine->toggle(false),
                                               std::make_shared<testing_support::detail::Outcome<void>>());
        ASSERT_TRUE(waitUntil([&] { return journal.count("picker") == 1; }));
        if (refused) {
            // Set before the gate opens, so the held capture throws as soon as it resumes.
            publisher->captureThrows = true;
            publisher->pickerGate.open();
        }
        // The microphone refresh is the last step of the teardown that follows a failed pick, so
        // waiting for it waits for the whole cleanup.
        ASSERT_TRUE(waitUntil([&] { return journal.count("microphone") == 1; }))
            << journal.steps.join(", ").toStdString();
        EXPECT_FALSE(sharing());
        EXPECT_FALSE(loading());
        EXPECT_FALSE(engine->sharedSource());
        EXPECT_TRUE(logged("Screen share permission denied or media init failed"));
        EXPECT_EQ(journal.count("join c-1 Ada_screenshare pin-1"), 0);
        // The failed publisher leaves once with its stream disposed and is disposed once with its
        // tracks stopped.
        EXPECT_EQ(journal.count("leave 1"), 1);
        EXPECT_EQ(journal.count("dispose 1"), 1);
        EXPECT_EQ(calls->state().ongoingCall->callStatus, CallStatus::connected);
        // No backend notice, since no share ever ran.
        EXPECT_TRUE(ended.isEmpty());
    }
}

TEST_F(ShareEngineTest, AToggleBeforeTheVoiceIsJoinedDoesNothing) {
    // Drops the audio bridge while keeping the call connected.
    calls->emit(calls->state().with([](CallState &s) { s.audioBridgeConnected = false; }));
    await(engine->toggle(false));
    EXPECT_TRUE(journal.steps.isEmpty());
    EXPECT_TRUE(logged("toggleScreenSharing blocked: call not ready (status=connected, audioBridge=false)"));
}

TEST_F(ShareEngineTest, TheUsersStopTellsTheBackendButATeardownAloneDoesNot) {
    share();
    // A toggle while sharing is the user's stop, which sends the screen_share_stopped notice.
    await(engine->toggle(false));
    EXPECT_FALSE(sharing());
    EXPECT_EQ(ended, QStringList{"c-1 screen_share_stopped"});

    share();
    // The teardown path stops the share without a notice; ended still holds only the first one.
    await(engine->dispose());
    EXPECT_FALSE(sharing());
    EXPECT_EQ(ended.size(), 1);
}

TEST_F(ShareEngineTest, AReconnectToggleRestartsARunningShareAndStartsOneOtherwise) {
    await(engine->toggle(true));  // not sharing: the flag does not matter
    EXPECT_TRUE(sharing());
    journal.steps.clear();
    // With a share running, toggle(true) restarts it: leave 0 and dispose 0 keep the stream, then
    // a new publisher attaches.
    await(engine->toggle(true));
    EXPECT_TRUE(sharing());
    // The old publisher leaves keeping its stream; no backend notice, no microphone refresh.
    EXPECT_EQ(journal.count("leave 0"), 1);
    EXPECT_EQ(journal.count("dispose 0"), 1);
    EXPECT_EQ(journal.count("attach"), 1);
    EXPECT_EQ(journal.count("microphone"), 0);
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(ShareEngineTest, ASecondToggleWhileOneRunsWaitsForItAndDoesNotUndoIt) {
    holdPicker = true;
    auto first = std::make_shared<testing_support::detail::Outcome<void>>();
    auto second = std::make_shared<testing_support::detail::Outcome<void>>();
    testing_support::detail::capture<void>(engine->toggle(false), first);
    ASSERT_TRUE(waitUntil([&] { return journal.count("picker") == 1; }));
    // Issued while the first toggle is still held at the picker.
    testing_support::detail::capture<void>(engine->toggle(false), second);
    spin(50ms);
    EXPECT_FALSE(second->done);  // waits for the running start
    publisher->pickerGate.open();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_TRUE(sharing());
    // One attach and no leave: the second toggle neither started another share nor stopped the
    // first.
    EXPECT_EQ(journal.count("attach"), 1);
    EXPECT_EQ(journal.count("leave 1"), 0);
}

TEST_F(ShareEngineTest, TheTeardownStopsTheCaptureFirstIsSingleEntryAndBounded) {
    // Every leave is held, so the teardown has to rely on its time bound.
    gatewayHangs = true;
    share();
    channel.disposeGate.closed = true;  // the data channel's teardown never answers either
    auto first = std::make_shared<testing_support::detail::Outcome<void>>();
    // Starts the teardown without awaiting it, so the duplicate below runs while the first is
    // pending.
    testing_support::detail::capture<void>(engine->dispose(), first);
    EXPECT_EQ(journal.steps.first(), "stopCapture");  // before anything waits
    await(engine->dispose());                         // the duplicate returns at once
    EXPECT_TRUE(logged("disposeScreenShare: already in flight, ignoring duplicate"));
    EXPECT_FALSE(first->done);
    // Each held step gives up after teardownStep, so the dispose finishes even though neither gate
    // opens.
    ASSERT_TRUE(waitUntil([&] { return first->done; }, 2s));
    // The capture stops first and the microphone refresh comes last, with the channel closed
    // before the publisher leaves.
    EXPECT_EQ(journal.steps,
              (QStringList{"stopCapture", "unwatch", "channel closed", "leave 1", "dispose 1", "microphone"}));
    EXPECT_TRUE(logged("disposeScreenShare: disposeTextRoom timed out"));
    EXPECT_TRUE(logged("disposeScreenShare hangup timed out / failed"));
}

TEST_F(ShareEngineTest, AHangUpWhileThePickerIsOpenLeavesNothingBehind) {
    holdPicker = true;
    auto start = std::make_shared<testing_support::detail::Outcome<void>>();
    testing_support::detail::capture<void>(engine->toggle(false), start);
    ASSERT_TRUE(waitUntil([&] { return journal.count("picker") == 1; }));
    // The call ends while the picker is still open.
    await(engine->dispose());
    // The publisher is already disposed before the user picks.
    EXPECT_EQ(journal.count("dispose 1"), 1);
    publisher->pickerGate.open();  // the user picks after the call ended
    ASSERT_TRUE(waitUntil([&] { return start->done; }));
    spin(20ms);
    EXPECT_FALSE(sharing());
    // The late pick does not lead to a join, and the publisher is not disposed a second time.
    EXPECT_EQ(journal.count("join c-1 Ada_screenshare pin-1"), 0);
    EXPECT_EQ(journal.count("dispose 1"), 1);
}

TEST_F(ShareEngineTest, TheJoinedEventOffersAndRemoteDescriptionsApplyInOrder) {
    share();
    // A stable signalling state allows an offer.
    publisher->signaling = relvane::SignalingState::Stable;
    // The capture's own request for a negotiation, before the room took the join, offers nothing.
    Q_EMIT publisher->renegotiationNeeded(true);
    spin(20ms);
    EXPECT_EQ(journal.count("offer"), 0);
    // roomEvent(true, nullopt) is the joined event, which starts the first offer.
    Q_EMIT publisher->roomEvent(true, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return journal.count("offer") == 1 && !engine->isNegotiating(); }));
    // Two answers arrive back to back; the first is applied and sets the state to Stable, so the
    // second finds nothing to answer and is skipped.
    Q_EMIT publisher->roomEvent(false, relvane::SessionDescription{QStringLiteral("a1"), QStringLiteral("answer")});
    Q_EMIT publisher->roomEvent(false, relvane::SessionDescription{QStringLiteral("a2"), QStringLiteral("answer")});
    ASSERT_TRUE(waitUntil([&] { return logged("skipping remote jsep apply"); }));
    EXPECT_EQ(publisher->applied.size(), 1);  // the second came after the first made it stable
    EXPECT_EQ(journal.steps.filter("remote").first(), "remote a1");

    // A renegotiation only from a stable state, and never during another.
    Q_EMIT publisher->renegotiationNeeded(true);
    ASSERT_TRUE(waitUntil([&] { return journal.count("offer") == 2; }));
    Q_EMIT publisher->renegotiationNeeded(true);  // now have-local-offer: ignored
    spin(20ms);
    EXPECT_EQ(journal.count("offer"), 2);
}

TEST_F(ShareEngineTest, QualitySamplesMoveTheTierAndAFailedApplyKeepsIt) {
    // Zero holds let each qualifying sample move the tier at once; build copies the value.
    qualityHold = 0ms;
    build(true);
    share();
    // Converts kbps to bits per second, so 3400 becomes 3 400 000, and spins so the engine handles
    // the sample before the next one.
    const auto sample = [&](double kbpsValue) {
        relvane::NetworkQualitySnapshot s;
        s.reason = relvane::NetworkQualityReason::measurement;
        s.bitrate = relvane::BitrateMeasurement{kbpsValue * 1000};
        Q_EMIT publisher->qualitySample(s);
        spin(10ms);
    };
    relvane::NetworkQualitySnapshot stale;
    stale.reason = relvane::NetworkQualityReason::stale;
    Q_EMIT publisher->qualitySample(stale);  // adds no sample
    sample(3400);
    EXPECT_EQ(engine->currentTier(), ScreenShareTier::t1Ultra);  // one sample decides nothing

    // The sender fills its cap while the gateway reports loss: one step down.
    publisher->congestionSample = {0, 0.15, 80};
    // Two congested samples at full use are enough evidence for one step down.
    sample(3400);
    sample(3400);
    EXPECT_EQ(engine->currentTier(), ScreenShareTier::t2High);
    EXPECT_EQ(publisher->tiers.last(), ScreenShareTier::t2High);
    // The log names the old and new tier and the reason.
    EXPECT_TRUE(logged("t1Ultra → t2High (congestion)"));

    // A sender that refuses the new parameters keeps its tier; the next sample tries again.
    publisher->congestionSample = {};
    publisher->encodingThrows = true;
    // 2500 kbps reaches t1Ultra under the tier rule, but the apply throws, so the tier stays at
    // t2High.
    sample(2500);
    EXPECT_EQ(engine->currentTier(), ScreenShareTier::t2High);
    publisher->encodingThrows = false;
    // The same sample, now applied, lifts the tier to t1Ultra.
    sample(2500);
    EXPECT_EQ(engine->currentTier(), ScreenShareTier::t1Ultra);
}

}  // namespace
