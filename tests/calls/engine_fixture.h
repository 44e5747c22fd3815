/*
 * Builds a gtest fixture that runs the VoipCubit engine over in-memory fakes of its backend,
 * voice, status channel, alert, screen share and remote control. The fakes record what the engine
 * asks for in string lists or counters, so tests can assert on those requests. Gates let a test
 * hold a coroutine part-way through and release it later; this covers an accept, a voice set-up
 * and a screen-share teardown. SetUp creates a CallCubit and then calls build(), which hands the
 * engine lambdas that capture the fixture, so a test that changes a field such as loggedIn,
 * deviceId, path or now changes what the engine sees from then on. ring() and connect() drive the
 * engine into the ringing and in-call phases by spinning the event loop until the phase is
 * reached.
 */
#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <optional>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"
#include "completion/signal_wait.h"
#include "core/time_cap.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"
#include "event_loop.h"

namespace calls_test {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::drainEvents;
using testing_support::spin;
using testing_support::waitUntil;

// Holds a step until the test opens it.
class Gate {
public:
    // Set this true before the gated step starts; the next pass() then suspends until open() is
    // called.
    bool closed = false;
    // When the gate is not closed, the coroutine finishes without suspending, so the gated step
    // runs straight through. Otherwise it waits for the next settled signal from opened_.
    QCoro::Task<void> pass() {
        if (closed) {
            co_await nextSignal(&opened_, &TimeCap::Settled::settled);
        }
    }
    // Clearing closed before emitting means a pass() that starts after open() does not wait for a
    // signal that never comes.
    void open() {
        closed = false;
        Q_EMIT opened_.settled();
    }

private:
    TimeCap::Settled opened_;
};

// The JSON record the backend returns for a call's status. acceptedByDeviceId is JSON null when
// acceptedBy is empty and a string otherwise.
inline QJsonObject statusRecord(const QString &callId, const QString &status,
                                std::optional<QString> acceptedBy = std::nullopt) {
    return QJsonObject{
        {"callId", callId},     {"startedAt", "2026-12-13T10:00:00.000Z"},
        {"clientId", 1},        {"clientName", "Ada"},
        {"caller", 2},          {"callerName", "Agnes"},
        {"callStatus", status}, {"acceptedByDeviceId", acceptedBy ? QJsonValue(*acceptedBy) : QJsonValue()}};
}

// The backend's call endpoints, recorded and steerable.
class FakeCallBackend : public CallBackend {
public:
    // Each endpoint call appends one entry, in call order. count() matches by prefix, so
    // count("update") counts updates for every id, and count("ac") matches both "accept" and
    // "ack".
    QStringList
        requests;  // "accept", "end <id> <device>", "status <id>", "update <id> <word>", "ack", "ready", "rejectRC"
    Gate acceptGate;
    // This is evaluated after the gate, so a test can change the answer while an accept is held.
    std::function<bool()> acceptAnswer = [] { return true; };  // may throw
    // This is what getCallStatus reports. endCall overwrites it with "Finished", so a later status
    // check sees the call as finished unless the test sets it back.
    QString status = QStringLiteral("Accepted");
    std::optional<QString> acceptedBy;
    // When set, getCallStatus throws, but only after recording the request, so the request is
    // still counted.
    bool statusFails = false;

    int count(const QString &prefix) const {
        int n = 0;
        for (const QString &r : requests) {
            n += r.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }
    // "accept" is logged before the gate, so a test can see the request has arrived while its
    // answer is still held.
    QCoro::Task<bool> acceptCall() override {
        requests << QStringLiteral("accept");
        co_await acceptGate.pass();
        co_return acceptAnswer();
    }
    QCoro::Task<void> endCall(QString callId, QString deviceId) override {
        requests << QStringLiteral("end ") + callId + u' ' + deviceId;
        status = QStringLiteral("Finished");  // as the backend records it
        co_return;
    }
    QCoro::Task<QJsonObject> getCallStatus(QString callId) override {
        requests << QStringLiteral("status ") + callId;
        if (statusFails) {
            throw std::runtime_error("status unavailable");
        }
        co_return statusRecord(callId, status, acceptedBy);
    }
    QCoro::Task<void> updateCallStatus(QString callId, CallStatus s) override {
        requests << QStringLiteral("update ") + callId + u' ' + backendCallStatusWord(s);
        co_return;
    }
    QCoro::Task<void> acknowledgeCallPush(QString callId, QString) override {
        requests << QStringLiteral("ack ") + callId;
        co_return;
    }
    QCoro::Task<void> signalClientReadyForRemoteControl(QString callId) override {
        requests << QStringLiteral("ready ") + callId;
        co_return;
    }
    QCoro::Task<void> rejectRemoteControl(QString callId) override {
        requests << QStringLiteral("rejectRC ") + callId;
        co_return;
    }
};

// The voice connection: set-ups and teardowns counted, steps gated, failures scripted. As
// the gateway's voice does, a set-up whose voice was disposed or replaced under it stops:
// quietly, or with the error its interrupted step raised (`failWhenTornDown`).
class FakeVoice : public VoiceConnection {
public:
    Gate setupGate;
    // Thrown only by a set-up that still holds the voice and was not aborted; open and current_
    // are cleared first.
    std::optional<VoiceSetupError> failWith;
    // Thrown instead of returning quietly by a set-up whose voice was replaced or disposed while
    // it waited at the gate.
    std::optional<VoiceSetupError> failWhenTornDown;
    QList<VoiceCallParams> setups;
    int aborted = 0;
    int disposed = 0;
    QList<bool> mutes;
    bool open = false;

    // Each set-up takes a new serial and becomes current; a later setup() or a dispose() changes
    // current_. For example, set-up A takes 1 and waits, then B takes 2. When the gate opens, A
    // sees current_ is 2, counts itself aborted and leaves open untouched, because B owns it now.
    // The checks run in this order: torn down, then shouldAbort, then failWith, then signalling
    // the bridge as connected.
    QCoro::Task<void> setup(VoiceCallParams params, AbortCheck shouldAbort) override {
        setups << params;
        const int mine = ++serial_;
        current_ = mine;
        open = true;  // the session is up; the join waits at the gate
        co_await setupGate.pass();
        if (current_ != mine) {
            ++aborted;
            if (failWhenTornDown) {
                throw *failWhenTornDown;
            }
            co_return;
        }
        // The abort check runs only after the gate, so an abort raised while the set-up is held is
        // seen here. It closes the voice without emitting bridgeConnectedChanged(false).
        if (shouldAbort()) {
            ++aborted;
            open = false;
            current_ = 0;
            co_return;
        }
        if (failWith) {
            open = false;
            current_ = 0;
            throw *failWith;
        }
        Q_EMIT bridgeConnectedChanged(true);
    }
    // Clearing current_ makes a held set-up find itself torn down. The disconnect signal is
    // emitted only when the voice was open, so a second dispose emits nothing.
    QCoro::Task<void> dispose() override {
        ++disposed;
        current_ = 0;
        if (open) {
            open = false;
            Q_EMIT bridgeConnectedChanged(false);
        }
        co_return;
    }
    // setup() sets open before the gate, so a set-up that is still held already reports a bridge.
    bool hasBridge() const override { return open; }
    // Each requested state is recorded, and the call always reports success.
    QCoro::Task<bool> setMuted(bool muted) override {
        mutes << muted;
        co_return true;
    }
    QCoro::Task<void> refreshMicrophone() override { co_return; }

    // The statistics of the voice's handle (none: no handle); watchers are children of
    // `handleObject`, as a real handle's are of the handle.
    std::shared_ptr<relvane::JanusStreamStats> stats;
    std::unique_ptr<QObject> handleObject = std::make_unique<QObject>();
    // Returns nullptr when no stats are set or handleObject has been reset. Otherwise it watches
    // the audio stream in the given direction.
    relvane::NetworkQualityWatcher *watchNetworkQuality(relvane::RtpStreamDirection direction,
                                                        std::chrono::milliseconds interval,
                                                        relvane::NetworkQualityThresholds thresholds) override {
        if (!stats || !handleObject) {
            return nullptr;
        }
        return stats->watchNetworkQuality({QStringLiteral("audio"), direction}, interval, thresholds,
                                          handleObject.get());
    }

private:
    // The serial is never reset, so set-up numbers stay unique across disposes, and 0 is never
    // handed out.
    int serial_ = 0;
    int current_ = 0;  // the set-up that holds the voice (0: none)
};

// Records the uuids that are opened and closed and counts resets. publish() and loseHistory() let
// a test push a status message or a history-loss notice for a uuid as if it came from the channel.
class FakeChannel : public CallStatusChannel {
public:
    QStringList opened, closed;
    int resets = 0;
    QCoro::Task<void> open(QString uuid) override {
        opened << uuid;
        co_return;
    }
    QCoro::Task<void> close(QString uuid) override {
        closed << uuid;
        co_return;
    }
    void reset() override { ++resets; }
    void publish(const QString &uuid, const QJsonObject &message) { Q_EMIT this->message(uuid, message); }
    void loseHistory(const QString &uuid) { Q_EMIT historyLost(uuid); }
};

class FakeAlert : public IncomingCallAlert {
public:
    QStringList shown;
    int dismissed = 0;
    // Each alert is recorded as "uuid caller".
    void show(const QString &uuid, const QString &caller) override { shown << uuid + u' ' + caller; }
    void dismiss() override { ++dismissed; }
};

class FakeRemoteControl : public RemoteControlControl {
public:
    QStringList requestedBy, canceledFor;
    int stops = 0;
    QStringList stopReasons;
    QCoro::Task<void> requested(QString callId, QString agent) override {
        requestedBy << callId + u' ' + agent;
        co_return;
    }
    void canceled(const QString &callId) override { canceledFor << callId; }
    // The reason is recorded before onStop runs, so a handler that inspects stopReasons sees this
    // stop.
    void stop(const QString &why) override {
        ++stops;
        stopReasons << why;
        if (onStop) {
            onStop();  // as the consent flow closes the question it has open
        }
    }
    // Empty by default, in which case stop() only records.
    std::function<void()> onStop;
};

class FakeScreenShare : public ScreenShareControl {
public:
    Gate gate;  // holds a teardown (keeps an end in flight)
    int disposed = 0;
    QList<bool> toggles;
    QCoro::Task<void> toggle(bool reconnect) override {
        toggles << reconnect;
        co_return;
    }
    // The count is incremented before the gate, so a test sees that a teardown has started even
    // while the gate holds it.
    QCoro::Task<void> dispose() override {
        ++disposed;
        co_await gate.pass();
    }
};

// An incoming call with a fixed caller, client, PIN, token and endpoint; only the uuid varies.
inline AppCallData callRecord(const QString &uuid) {
    AppCallData call;
    call.state = QStringLiteral("incoming");
    call.uuid = uuid;
    call.caller_name = QStringLiteral("Agnes Agent");
    call.clientName = QStringLiteral("Ada");
    call.callPin = QStringLiteral("pin-4321");
    call.token = QStringLiteral("gateway-secret");
    call.endpoint = QStringLiteral("wss://gateway.test/janus");
    return call;
}

// An engine over fakes, with the waits of the desktop shortened.
class EngineTest : public ::testing::Test {
protected:
    static inline const QString kDevice = QStringLiteral("device-under-test");

    // The sinks are installed before anything is constructed, so lines printed during construction
    // also land in printed. The CallCubit starts from an empty CallState.
    void SetUp() override {
        DebugPrint::setSink([this](const QString &line) { printed << line; });
        LoggerRepository::instance().setSink([this](const QString &line) { printed << line; });
        dio = std::make_unique<DioClient>(
            DioClientOptions{std::chrono::seconds(5), ConnectivityService::fromFunction([] { return false; })});
        repository = std::make_unique<AuthRepository>(*dio, LoggerRepository::instance());
        calls = std::make_unique<CallCubit>(*repository, LoggerRepository::instance(),
                                            []() -> QCoro::Task<QString> { co_return kDevice; });
        calls->emit(CallState{});
        build();
    }
    // The engine is destroyed before the sinks are cleared, so anything it prints while shutting
    // down is still captured.
    void TearDown() override {
        engine.reset();
        DebugPrint::setSink({});
        LoggerRepository::instance().resetSink();
    }

    // This can be called again after changing reconcileDelay to get a fresh engine. It resets the
    // old engine and closes the voice first, so the new engine starts with no bridge.
    // handleVoipSetup() is awaited before the observers connect, so phases from set-up are not
    // recorded.
    void build() {
        VoipCubit::Services s;
        s.callCubit = calls.get();
        s.backend = &backend;
        // A copy of the cached id, as the device's own service answers.
        s.deviceId = [this]() -> QCoro::Task<QString> { co_return QString(deviceId); };
        s.isLoggedIn = [this] { return loggedIn; };
        s.logger = &LoggerRepository::instance();
        s.voice = &voice;
        s.channel = &channel;
        s.alert = &alert;
        s.screenShare = &share;
        s.remoteControl = &remote;
        // Navigation uses the hooks in navigation when they are set, and otherwise reads and
        // writes path.
        s.currentPath = [this] { return navigation.path ? navigation.path() : path; };
        s.go = [this](const QString &to) {
            if (navigation.go) {
                navigation.go(to);
            } else {
                path = to;
            }
        };
        s.tellUser = [this](const QString &key) { told << key; };
        // The "tr:" prefix lets tests tell translated text from raw keys.
        s.translate = [](const QString &key) { return QStringLiteral("tr:") + key; };
        // The engine reads the field on each call, so a test moves the engine's clock by assigning
        // to now.
        s.now = [this] { return now; };
        VoipCubit::Timing t;
        t.reconcileDelay = reconcileDelay;
        // A zero resend delay, zero rebuild delay and a short reconcile interval keep the tests
        // fast.
        t.readyResend = 0ms;
        t.rebuildDelay = 0ms;
        t.reconcileInterval = 40ms;
        engine.reset();
        voice.open = false;
        engine = std::make_unique<VoipCubit>(s, t);
        await(engine->handleVoipSetup());
        QObject::connect(engine.get(), &CubitBase::stateChanged,
                         [this] { phases << engine->state().callState.phase(); });
        QObject::connect(calls.get(), &CubitBase::stateChanged, [this] {
            if (calls->state().ongoingCall) {
                statuses << calls->state().ongoingCall->callStatus;
            }
        });
    }

    using Phase = VoipCallState::Phase;
    Phase phase() const { return engine->state().callState.phase(); }
    // Succeeds only when the phase matches and no teardown is still in flight, within 5 seconds.
    bool settleIn(Phase wanted) {
        return waitUntil([&] { return phase() == wanted && !engine->isTeardownInFlight(); }, 5s);
    }
    // A failed ASSERT_TRUE here returns only from this helper; the calling test keeps running
    // unless it checks HasFatalFailure().
    void ring(const QString &uuid = QStringLiteral("c-1")) {
        engine->add(VoipEvents::IncomingCall{callRecord(uuid)});
        ASSERT_TRUE(waitUntil([&] { return phase() == Phase::ringing; }, 5s));
    }
    // Reaching inCall needs acceptAnswer to return true and the accept and set-up gates to be
    // open.
    void connect(const QString &uuid = QStringLiteral("c-1")) {
        ring(uuid);
        engine->add(VoipEvents::AcceptCall{});
        ASSERT_TRUE(waitUntil([&] { return phase() == Phase::inCall; }, 5s));
    }
    // A substring match against every captured line.
    bool logged(const QString &fragment) const {
        return std::any_of(printed.cbegin(), printed.cend(), [&](const QString &l) { return l.contains(fragment); });
    }

    std::unique_ptr<DioClient> dio;
    std::unique_ptr<AuthRepository> repository;
    std::unique_ptr<CallCubit> calls;
    FakeCallBackend backend;
    FakeVoice voice;
    FakeChannel channel;
    FakeAlert alert;
    std::chrono::milliseconds reconcileDelay{0};  // the wait between an end and its reconciliation
    FakeScreenShare share;
    FakeRemoteControl remote;
    std::unique_ptr<VoipCubit> engine;
    bool loggedIn = true;
    QString deviceId = kDevice;  // the id the device's service holds
    QString path = QStringLiteral("/call");
    // Where the engine's navigation goes instead of `path`, when set (a real router).
    struct {
        std::function<QString()> path;
        std::function<void(const QString &)> go;
    } navigation;
    QStringList told;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());  // the engine's clock
    QStringList printed;
    // One entry is added per engine state change, so the same phase can appear several times in a
    // row.
    QList<Phase> phases;
    // An entry is added only while the CallCubit has an ongoing call.
    QList<CallStatus> statuses;
};

}  // namespace calls_test
