/*
 * Drives a call from its incoming event through ringing, accept or reject, connection and end,
 * keeping the phase in this engine's state and mirroring the call-screen fields into the
 * CallCubit. Events queued by add run as detached coroutines through dispatch, so several handlers
 * can be suspended at once; each rechecks a QPointer to the engine, and whether its CallAttempt
 * has ended, after every await. attempt_ holds the live call, releasing_ the attempt whose media
 * are still going down, and deferred_ an accept or reject that came before its call rang, which
 * onIncomingCall replays once it rings.
 */
#include "blocs/voip/voip_cubit.h"

#include <QTimer>

#include <type_traits>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/call_attempt.h"
#include "blocs/voip/call_end_reconciler.h"
#include "blocs/voip/call_record_check.h"
#include "blocs/voip/connectivity_watch.h"
#include "blocs/voip/ringing_status_mirror.h"
#include "blocs/voip/voip_pauses.h"
#include "core/detached.h"
#include "core/hydrated_storage.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"
#include "models/call/get_call_status.h"

// With empty Services every collaborator is null, so each optional piece of wiring in the main
// constructor is skipped.
VoipCubit::VoipCubit(QObject *parent) : VoipCubit(Services{}, Timing{}, parent) {}

VoipCubit::VoipCubit(Services services, QObject *parent) : VoipCubit(std::move(services), Timing{}, parent) {}

// Each collaborator is checked for null, so a partial Services builds an engine that only lacks
// the matching features: no reconciler without a backend, no ringing mirror unless both the call
// cubit and the backend exist.
VoipCubit::VoipCubit(Services services, Timing timing, QObject *parent)
    : HydratedCubit<VoipState>(kStorageKey, VoipState{}, parent),
      services_(std::move(services)),
      timing_(timing),
      pauses_(std::make_shared<VoipPauses>()) {
    // Runs before any signal is connected; fromJson always yields the default VoipState, so the
    // engine starts idle whatever was stored.
    hydrate();
    if (services_.backend != nullptr) {
        // A QObject child of the engine, so Qt deletes it with the engine; it polls with timing_'s
        // interval and attempt count and logs through the engine.
        reconciler_ = new CallEndReconciler(
            CallEndReconciler::Services{*services_.backend, services_.deviceId, services_.isLoggedIn,
                                        [this](const QString &m) { log(m); }},
            timing_.reconcileInterval, timing_.reconcileAttempts, this);
    }
    if (VoiceConnection *voice = services_.voice) {
        // The bridge flag goes into CallCubit's state, not this engine's, so the call screen can
        // show it; without a CallCubit the change is dropped.
        connect(voice, &VoiceConnection::bridgeConnectedChanged, this, [this](bool connected) {
            if (CallCubit *calls = services_.callCubit) {
                calls->emit(calls->state().with([connected](CallState &s) { s.audioBridgeConnected = connected; }));
            }
        });
        connect(voice, &VoiceConnection::participantsChanged, this,
                [this](const QMap<QString, relvane::AudioBridgeParticipants> &participants) {
                    // The whole participant map is replaced in a copy of the state, because
                    // state() is read-only and only emit publishes a new value.
                    VoipState next = state();
                    next.participants = participants;
                    emit(next);
                });
        // A peer-connection failure and a lost gateway both end in onVoiceFailed; the first passes
        // a fixed reason since its signal carries none.
        connect(voice, &VoiceConnection::connectionFailed, this,
                [this] { onVoiceFailed(QStringLiteral("peer connection failed")); });
        connect(voice, &VoiceConnection::gatewayLost, this, &VoipCubit::onVoiceFailed);
        // Re-emitted as the engine's own signal, telling holders of a watchVoiceQuality watcher
        // that the handle it measured has changed.
        connect(voice, &VoiceConnection::handleChanged, this, &VoipCubit::voiceHandleChanged);
    }
    if (CallStatusChannel *channel = services_.channel) {
        // Each message is handled in a detached coroutine, so a slow backend call inside the
        // handler never holds up the channel's signal.
        connect(channel, &CallStatusChannel::message, this, [this](const QString &uuid, const QJsonObject &message) {
            Detached::run(handleCallChannelMessage(uuid, message), QStringLiteral("[VoipCubit] call channel message"));
        });
        connect(channel, &CallStatusChannel::historyLost, this, [this](const QString &uuid) {
            Detached::run(handleCallChannelHistoryLost(uuid), QStringLiteral("[VoipCubit] call channel history"));
        });
    }
    if (services_.callCubit != nullptr && services_.backend != nullptr) {
        // The mirror calls back into initializeCallEvents for the uuid it finds, so it is only
        // built when both the call cubit and the backend exist.
        ringingMirror_ = new RingingStatusMirror(
            RingingStatusMirror::Services{*services_.callCubit, *services_.backend,
                                          [this](QString uuid) { return initializeCallEvents(std::move(uuid)); },
                                          [this](const QString &m) { log(m); }},
            this);
    }
}

VoipCubit::~VoipCubit() {
    // Work of the live call still suspended somewhere stops at its next step.
    if (attempt_) {
        attempt_->end();
    }
    // A handler still pausing finishes now, while the engine's members still live.
    pauses_->closeAll();
}

// Null when no voice connection was supplied, so callers must check the pointer before use.
relvane::NetworkQualityWatcher *VoipCubit::watchVoiceQuality(relvane::RtpStreamDirection direction, Millis interval,
                                                             relvane::NetworkQualityThresholds thresholds) {
    return services_.voice != nullptr ? services_.voice->watchNetworkQuality(direction, interval, thresholds) : nullptr;
}

// Prefixes each message with the engine's tag before the debug print.
void voipLog(const QString &message) {
    debugPrint(QStringLiteral("[VoipCubit] ") + message);
}

// Errors go to the logger with the given tag and no extra payload (the two nullopt arguments);
// without a logger they fall back to the debug print and the tag is lost.
void voipLogError(const VoipServices &services, const QString &message, const QString &tag) {
    if (services.logger != nullptr) {
        services.logger->error(message, std::nullopt, std::nullopt, tag);
    } else {
        voipLog(message);
    }
}

void VoipCubit::log(const QString &message) const {
    voipLog(message);
}

void VoipCubit::logError(const QString &message, const QString &tag) const {
    voipLogError(services_, message, tag);
}

// Read from CallCubit, not from this engine's phase; without a CallCubit there is never an ongoing
// call.
std::optional<AppCallData> VoipCubit::ongoingCall() const {
    return services_.callCubit != nullptr ? services_.callCubit->state().ongoingCall : std::nullopt;
}

// True only between an end and the release of its phase: once releasePhase drops attempt_ this
// reads false again.
bool VoipCubit::isCallEndInProgress() const {
    return attempt_ && attempt_->isEnded();
}

// Accept and reject share the single deferred slot, so at most one of these two accessors returns
// a uuid at a time.
std::optional<QString> VoipCubit::pendingAcceptForUuid() const {
    return deferred_ && deferred_->accept ? std::optional(deferred_->uuid) : std::nullopt;
}

std::optional<QString> VoipCubit::pendingRejectForUuid() const {
    return deferred_ && !deferred_->accept ? std::optional(deferred_->uuid) : std::nullopt;
}

bool VoipCubit::hasReconcilerFor(const QString &uuid) const {
    return reconciler_ != nullptr && reconciler_->isScheduled(uuid);
}

// With no data, the call CallCubit already holds is restated with the new status; with neither,
// nothing is emitted. services_.now, when set, supplies the timestamp instead of the UTC clock,
// letting tests fix it.
void VoipCubit::updateOngoingCall(CallStatus status, const std::optional<AppCallData> &data) {
    CallCubit *calls = services_.callCubit;
    if (calls == nullptr) {
        return;
    }
    const std::optional<AppCallData> record = data ? data : calls->state().ongoingCall;
    if (!record) {
        return;
    }
    const QDateTime now = services_.now ? services_.now() : QDateTime::currentDateTimeUtc();
    calls->emit(calls->state().withOngoingCall(record).withCallStatus(status, now));
}

// Clears the ongoing call and switches mute, speaker and call screen off; other CallState fields,
// such as the audio bridge flag, keep their values.
void VoipCubit::resetCallState() {
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().withOngoingCall(std::nullopt).with([](CallState &s) {
            s.muted = false;
            s.isSpeakerOn = false;
            s.showCallScreen = false;
        }));
    }
}

// ---- events ------------------------------------------------------------------------

void VoipCubit::add(const VoipEvent &event) {
    // The zero-delay single shot starts the handler on the next event-loop turn, so add never runs
    // a handler inside its caller; an event added from inside a handler, as replayDeferredChoice
    // does, runs only after that handler suspends or returns. The event is captured by value.
    QTimer::singleShot(0, this, [this, event] {
        Detached::run(dispatch(event), QStringLiteral("[VoipCubit] ") + QString::fromLatin1(voipEventName(event)));
    });
}

// Any alternative not tested first is read with std::get as CallEnded; a mismatch would throw
// std::bad_variant_access, which the catch below logs like any handler failure.
QCoro::Task<void> VoipCubit::dispatch(VoipEvent event) {
    QPointer<VoipCubit> self(this);
    const QString name = QString::fromLatin1(voipEventName(event));
    try {
        if (auto *incoming = std::get_if<VoipEvents::IncomingCall>(&event)) {
            co_await onIncomingCall(incoming->callData);
        } else if (std::holds_alternative<VoipEvents::AcceptCall>(event)) {
            co_await onAcceptCall();
        } else if (std::holds_alternative<VoipEvents::RejectCall>(event)) {
            co_await onRejectCall();
        } else if (std::holds_alternative<VoipEvents::CallConnected>(event)) {
            co_await onCallConnected();
        } else {
            co_await onCallEnded(std::get<VoipEvents::CallEnded>(event));
        }
    } catch (const std::exception &e) {
        // The engine may be gone by the time a suspended handler throws; logging or emitting then
        // would touch freed members, so both need the QPointer.
        if (self) {
            logError(name + QStringLiteral(" handler failed: ") + QString::fromUtf8(e.what()),
                     QStringLiteral("VoipCubit"));
            Q_EMIT handlerFailed(name);
        }
    }
}

QCoro::Task<void> VoipCubit::onIncomingCall(AppCallData callData) {
    QPointer<VoipCubit> self(this);
    const QString uuid = callData.uuid;
    log(QStringLiteral("_onIncomingCall ") + uuid);
    CallBackend *backend = services_.backend;
    // A call that rings back while the last one is still ending waits for that end to let
    // go of the phase, and then rings: it is never dropped for a call that is over.
    while (attempt_ && attempt_->isEnded() && attempt_->uuid() != uuid) {
        // The attempt is copied so it stays alive across the await; the loop rechecks because
        // another call may have begun ending while this one waited.
        const std::shared_ptr<CallAttempt> ending = attempt_;
        log(QStringLiteral("Incoming call ") + uuid + QStringLiteral(" waits for the end of ") + ending->uuid());
        co_await ending->untilReleased();
        if (!self) {
            co_return;
        }
    }
    // A repeated push for the live call is acknowledged again and changes nothing; a different
    // live call makes this one ignored with no acknowledgement.
    const std::optional<AppCallData> live = liveCall();
    if (live && live->uuid == uuid) {
        log(QStringLiteral("Duplicate incoming call ignored (still ringing)"));
        if (backend != nullptr) {
            Detached::run(backend->acknowledgeCallPush(uuid, QStringLiteral("started")), QStringLiteral("ack"));
        }
        co_return;
    }
    if (live) {
        log(QStringLiteral("Incoming call ") + uuid + QStringLiteral(" ignored; live call ") + live->uuid +
            QStringLiteral(" is already active"));
        co_return;
    }
    if (const std::optional<QString> problem = callRecordProblem(callData)) {
        // A call that cannot be answered never rings: the agent's side is ended and the
        // user is told that a call could not be received.
        logError(QStringLiteral("Incoming call ") + uuid + QStringLiteral(" refused: ") + *problem,
                 QStringLiteral("_onIncomingCall"));
        if (services_.tellUser) {
            services_.tellUser(QStringLiteral("callRecordInvalid"));
        }
        // Only a non-blank uuid with a backend gets the end request (not local, backend notified)
        // and a scheduled reconcile; a blank uuid names nothing the backend could end.
        if (!uuid.trimmed().isEmpty() && backend != nullptr) {
            Detached::run(endIncomingCall(uuid, false, true), QStringLiteral("[VoipCubit] refuse broken call"));
            if (reconciler_ != nullptr) {
                reconciler_->schedule(uuid);
            }
        }
        co_return;
    }
    if (backend != nullptr) {
        Detached::run(backend->acknowledgeCallPush(uuid, QStringLiteral("started")), QStringLiteral("ack"));
    }
    const AppCallData ringing = callData.withCallStatus(CallStatus::ringing);
    // Any attempt still held here is ended and released before the new one takes its place, so its
    // suspended work stops at its next step.
    if (const std::shared_ptr<CallAttempt> stale = std::exchange(attempt_, nullptr)) {
        stale->end();
        stale->release();
    }
    // The new attempt shares services, timing and the pause registry with the engine, so close()
    // also ends pauses taken inside the attempt.
    attempt_ = std::make_shared<CallAttempt>(ringing, services_, timing_, pauses_);
    updateOngoingCall(CallStatus::ringing, ringing);
    emit(state().with([&](VoipState &s) { s.callState = VoipCallState::ringing(ringing); }));

    // Compares the optional uuid with this call's: true only when a deferred accept names exactly
    // this call, which the replay below will accept, so the alert is skipped.
    const bool acceptedAlready = pendingAcceptForUuid() == uuid;
    if (acceptedAlready) {
        log(QStringLiteral("Skipping the incoming alert for ") + uuid + QStringLiteral(" (already accepted)"));
    }
    log(QStringLiteral("Emitted ringing"));
    if (services_.alert != nullptr && !acceptedAlready) {
        services_.alert->show(uuid, callData.caller_name.value_or(QStringLiteral("Caller")));
    }
    // Last, so the call already rings when the replayed accept or reject is handled.
    replayDeferredChoice(uuid);
}

// The uuid comes from CallCubit's ongoing call, else from the phase. An accept without one keeps
// an earlier deferred accept and otherwise leaves the slot as it was; a reject without one empties
// the slot. Example: a reject with nothing ringing and no ongoing call drops a deferred accept.
void VoipCubit::deferChoice(bool accept) {
    const VoipCallState phase = state().callState;
    const std::optional<AppCallData> ongoing = ongoingCall();
    std::optional<QString> uuid = ongoing ? std::optional(ongoing->uuid) : std::nullopt;
    if (!uuid && phase.call()) {
        uuid = phase.call()->uuid;
    }
    if (accept) {
        if (!uuid) {
            uuid = pendingAcceptForUuid();
        }
        if (uuid) {
            deferred_ = DeferredChoice{*uuid, true};
        }
    } else {
        deferred_ = uuid ? std::optional(DeferredChoice{*uuid, false}) : std::nullopt;
    }
    log((accept ? QStringLiteral("Accept deferred for ") : QStringLiteral("Reject deferred for ")) +
        uuid.value_or(QStringLiteral("null")) + QStringLiteral(": state is not ringing yet (callState=") +
        VoipCallState::phaseName(phase.phase()) + QStringLiteral(", ongoingCall=") +
        (ongoing ? ongoing->uuid : QStringLiteral("null")) + u')');
}

// The slot is emptied before the comparison, so a choice naming another uuid is thrown away rather
// than kept for a later call.
void VoipCubit::replayDeferredChoice(const QString &uuid) {
    if (!deferred_) {
        return;
    }
    const DeferredChoice choice = *std::exchange(deferred_, std::nullopt);
    const QString kind = choice.accept ? QStringLiteral("Accept") : QStringLiteral("Reject");
    if (choice.uuid != uuid) {
        log(QStringLiteral("Discarding stale _pending") + kind + QStringLiteral("ForUUID=") + choice.uuid +
            QStringLiteral(" (incoming uuid=") + uuid + u')');
        return;
    }
    if (choice.accept) {
        log(QStringLiteral("Auto-accepting deferred call ") + uuid);
        add(VoipEvents::AcceptCall{});
    } else {
        log(QStringLiteral("Auto-rejecting deferred call ") + uuid);
        add(VoipEvents::RejectCall{state().isLocal(), true});
    }
}

QCoro::Task<void> VoipCubit::onAcceptCall() {
    const VoipCallState phase = state().callState;
    log(QStringLiteral("_onAcceptCall callState=") + phase.toString());
    // Dropped rather than deferred, so an accept that came during teardown cannot attach to the
    // next call that rings.
    if (isCallEndInProgress()) {
        log(QStringLiteral("_onAcceptCall: ignored; call teardown already in progress"));
        co_return;
    }
    // Outside ringing, or with no attempt, the accept is kept for the call that rings next.
    if (phase.phase() != VoipCallState::Phase::ringing || !attempt_) {
        deferChoice(true);
        co_return;
    }
    QPointer<VoipCubit> self(this);
    // The local copy keeps the attempt alive across the awaits below and lets the checks notice
    // when attempt_ has moved to another call.
    const std::shared_ptr<CallAttempt> attempt = attempt_;
    const AppCallData call = attempt->call();
    // Cleared before awaiting, so a deferred accept for this call cannot be replayed a second
    // time.
    deferred_.reset();

    // The phase turns to connecting and the alert goes away before any media work, so the screen
    // reacts at once.
    const AppCallData connecting = call.withCallStatus(CallStatus::connecting);
    emit(state().with([&](VoipState &s) { s.callState = VoipCallState::connecting(connecting); }));
    updateOngoingCall(CallStatus::connecting, call);
    if (services_.alert != nullptr) {
        services_.alert->dismiss();
    }

    // The voice is one for every call: the media of a call declined a moment ago may still
    // be going, and would take this call's voice with them.
    while (releasing_ && releasing_ != attempt) {
        const std::shared_ptr<CallAttempt> previous = releasing_;
        log(QStringLiteral("Accept of ") + call.uuid + QStringLiteral(" waits for the media of ") + previous->uuid() +
            QStringLiteral(" to be released"));
        co_await previous->untilMediaReleased();
        if (!self || attempt->isEnded()) {
            co_return;
        }
        // Cleared only if still the same attempt: releaseMediaOf may already have cleared it, or a
        // newer release replaced it, which the loop then waits for as well.
        if (releasing_ == previous) {
            releasing_.reset();
        }
    }
    // An end that arrived during the accept wins: the result is dropped when the attempt was ended
    // or the engine is gone.
    const CallAttempt::AcceptResult result = co_await attempt->accept();
    if (!self || attempt->isEnded()) {
        co_return;
    }
    switch (result.kind) {
        case CallAttempt::AcceptResult::Kind::connected:
            // Queued as an event rather than called, so onCallConnected runs as its own handler
            // and checks the phase afresh.
            add(VoipEvents::CallConnected{});
            log(QStringLiteral("Call accepted → connecting"));
            break;
        case CallAttempt::AcceptResult::Kind::endCall:
            // stopped means the attempt's work stopped on its own, so nothing is left to do here.
            endLocallyWithMessage(call.uuid, result.messageKey, result.notifyBackend, result.reconcile);
            break;
        case CallAttempt::AcceptResult::Kind::stopped:
            break;
    }
}

// While its media go down, releasing_ names this attempt so another call's accept waits for it; it
// is cleared afterwards only if no later release has replaced it.
QCoro::Task<void> VoipCubit::releaseMediaOf(std::shared_ptr<CallAttempt> attempt) {
    QPointer<VoipCubit> self(this);
    releasing_ = attempt;
    co_await attempt->releaseMedia();
    if (self && releasing_ == attempt) {
        releasing_.reset();
    }
}

// CallCubit is handled first, then the phase, then attempt_; the attempt's release comes last, so
// anything resuming on that release already finds the engine free of this call.
void VoipCubit::releasePhase(const std::shared_ptr<CallAttempt> &attempt, bool ended) {
    const QString uuid = attempt->uuid();
    const std::optional<AppCallData> ongoing = ongoingCall();
    // A reject has cleared the call screen's state itself.
    if (ended && ongoing && ongoing->uuid != uuid) {
        log(QStringLiteral("_onCallEnded finally: skipping callCubit.ongoingCall reset; a newer call (") +
            ongoing->uuid + QStringLiteral(") has taken over from ") + uuid + u'.');
    } else if (ended) {
        resetCallState();
    }
    const std::optional<AppCallData> current = state().callState.call();
    // The phase changes only when empty or still this call. An end emits ended and then idle at
    // once, so listeners see the ended call a single time; a reject goes straight to idle.
    // Participants are cleared either way.
    if (!current || current->uuid == uuid) {
        const AppCallData lastCall = current ? *current : attempt->call();
        emit(state().with([&](VoipState &s) {
            s.callState = ended ? VoipCallState::ended(lastCall) : VoipCallState::idle();
            s.participants.clear();
        }));
        if (ended) {
            emit(state().with([](VoipState &s) { s.callState = VoipCallState::idle(); }));
        }
    } else {
        log(QStringLiteral("_onCallEnded finally: skipping VoipCallState.idle reset; cubit moved on to ") +
            current->uuid + QStringLiteral(" from ") + uuid + u'.');
    }
    // attempt_ is dropped only if it still holds this attempt; a newer call keeps its own.
    if (attempt_ == attempt) {
        attempt_.reset();
    }
    attempt->release();
}

QCoro::Task<void> VoipCubit::onRejectCall() {
    const VoipCallState phase = state().callState;
    log(QStringLiteral("_onRejectCall callState=") + phase.toString());
    // A reject always drops a deferred accept, even when the reject itself ends up deferred.
    if (pendingAcceptForUuid()) {
        deferred_.reset();
    }
    const std::optional<AppCallData> live = phase.liveCall();
    // Acts only when the live call in the phase is the one attempt_ holds; otherwise the reject is
    // kept for the call that rings next.
    if (!live || !attempt_ || attempt_->uuid() != live->uuid) {
        deferChoice(false);
        co_return;
    }
    QPointer<VoipCubit> self(this);
    const std::shared_ptr<CallAttempt> attempt = attempt_;
    const QString uuid = live->uuid;
    // Media exist once the call was accepted: a reject then tears them down as well.
    const bool hadMedia = phase.phase() != VoipCallState::Phase::ringing;
    deferred_.reset();
    // Ending first makes the attempt's suspended accept stop at its next step, so onAcceptCall
    // drops its result.
    attempt->end();
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().withOngoingCall(std::nullopt).withShowCallScreen(false));
    }
    // With ended false, CallCubit stays as cleared just above and the phase goes idle without
    // passing through ended.
    releasePhase(attempt, false);
    if (services_.alert != nullptr) {
        services_.alert->dismiss();
    }
    // Navigates only when both route callbacks exist and the current route is the call screen.
    if (services_.currentPath && services_.go && services_.currentPath() == u"/call") {
        services_.go(QStringLiteral("/chats"));
    }

    if (hadMedia) {
        if (services_.remoteControl != nullptr) {
            services_.remoteControl->stop(QStringLiteral("this client ended the call"));
        }
        // The media go down before the backend end; an accept of another call arriving meanwhile
        // waits in onAcceptCall's loop.
        co_await releaseMediaOf(attempt);
        if (!self) {
            co_return;
        }
    }
    // A failed backend end is only logged, so the call channel below is still disposed.
    try {
        co_await endIncomingCall(uuid, false, true);
    } catch (const std::exception &e) {
        if (self) {
            log(QStringLiteral("reject cleanup: endIncomingCall failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self) {
        co_return;
    }
    co_await disposeCallEvents(uuid);
    if (self) {
        log(QStringLiteral("Call rejected → idle (desktop background cleanup done)"));
    }
}

// Acts only in connecting; in any other phase the call has moved on or ended and the event is
// dropped.
QCoro::Task<void> VoipCubit::onCallConnected() {
    const VoipCallState phase = state().callState;
    log(QStringLiteral("_onCallConnected callState=") + phase.toString());
    if (isCallEndInProgress()) {
        log(QStringLiteral("_onCallConnected: ignoring; call teardown in progress"));
        co_return;
    }
    if (phase.phase() != VoipCallState::Phase::connecting) {
        co_return;
    }
    QPointer<VoipCubit> self(this);
    const AppCallData connected = phase.call()->withCallStatus(CallStatus::connected);
    const QString uuid = connected.uuid;
    emit(state().with([&](VoipState &s) { s.callState = VoipCallState::inCall(connected); }));
    updateOngoingCall(CallStatus::connected, connected);
    // The call channel is set up after the phase shows in call and before the ready signal; if the
    // engine is gone meanwhile, nothing more is sent.
    co_await initializeCallEvents(uuid);
    if (!self) {
        co_return;
    }
    Detached::run(sendReadyForRemoteControl(uuid), QStringLiteral("[VoipCubit] ready for remote control"));
    log(QStringLiteral("Janus connected → inCall"));
}

// Sends the ready signal, pauses for timing_.readyResend, then sends it once more only if the same
// uuid is still connecting or in call. A pause returning false, or a destroyed engine, stops the
// resend.
QCoro::Task<void> VoipCubit::sendReadyForRemoteControl(QString uuid) {
    QPointer<VoipCubit> self(this);
    CallBackend *backend = services_.backend;
    if (backend == nullptr) {
        co_return;
    }
    Detached::run(backend->signalClientReadyForRemoteControl(uuid), QStringLiteral("ready for remote control"));
    const bool waited = co_await pauses_->pause(timing_.readyResend);
    if (!self || !waited) {
        co_return;
    }
    const VoipCallState &phase = state().callState;
    const bool stillLive =
        (phase.phase() == VoipCallState::Phase::connecting || phase.phase() == VoipCallState::Phase::inCall) &&
        phase.call() && phase.call()->uuid == uuid;
    if (stillLive) {
        Detached::run(backend->signalClientReadyForRemoteControl(uuid), QStringLiteral("ready for remote control"));
    }
}

// ---- start-up and ringing-status mirroring ------------------------------------------

QCoro::Task<void> VoipCubit::handleVoipSetup() {
    // Restores the call screen only when the live phase and CallCubit's ongoing call share a uuid
    // and that call is ringing, connecting or connected; otherwise the phase goes idle, a held
    // attempt is ended and released, and CallCubit is reset to defaults. The ringing mirror starts
    // in both cases.
    CallCubit *calls = services_.callCubit;
    if (calls == nullptr) {
        co_return;
    }
    const std::optional<AppCallData> live = liveCall();
    const std::optional<AppCallData> ongoing = calls->state().ongoingCall;
    const bool ongoingLive =
        ongoing && (ongoing->callStatus == CallStatus::ringing || ongoing->callStatus == CallStatus::connecting ||
                    ongoing->callStatus == CallStatus::connected);
    if (live && ongoingLive && live->uuid == ongoing->uuid) {
        calls->emit(calls->state().with([](CallState &s) {
            s.muted = false;
            s.isSpeakerOn = false;
            s.appState = QStringLiteral("foreground");
            s.showCallScreen = true;
        }));
    } else {
        if (state().callState.phase() != VoipCallState::Phase::idle) {
            emit(state().with([](VoipState &s) { s.callState = VoipCallState::idle(); }));
        }
        if (const std::shared_ptr<CallAttempt> stale = std::exchange(attempt_, nullptr)) {
            stale->end();
            stale->release();
        }
        calls->emit(CallState{});
    }
    if (ringingMirror_ != nullptr) {
        ringingMirror_->start();
    }
    co_return;
}

QCoro::Task<bool> VoipCubit::isCallFinished(QString uuid) {
    CallBackend *backend = services_.backend;
    if (backend == nullptr) {
        co_return false;
    }
    QPointer<VoipCubit> self(this);
    LoggerRepository *logger = services_.logger;
    QString failure;
    try {
        // isFinal decides the answer. The three auth and network exceptions are caught apart only
        // to label the log line; every failure, including a non-standard exception, answers false.
        const GetCallStatus status = GetCallStatus::fromJson(co_await backend->getCallStatus(uuid));
        if (logger != nullptr) {
            logger->debug(QStringLiteral("🟢 isCallFinished check for ") + uuid + QStringLiteral(" status: ") +
                          status.callStatus.value_or(QStringLiteral("null")));
        }
        co_return status.isFinal();
    } catch (const UnauthorizedException &e) {
        failure = QStringLiteral("Unauthorized in isCallFinished (not logging out): ") + QString::fromUtf8(e.what());
    } catch (const RefreshTokenExpiredException &e) {
        failure = QStringLiteral("Token expired in isCallFinished (not logging out): ") + QString::fromUtf8(e.what());
    } catch (const NetworkRefreshException &e) {
        failure = QStringLiteral("Network error in isCallFinished (not logging out): ") + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failure = QStringLiteral("isCallFinished error: ") + QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("isCallFinished error: unknown error");
    }
    if (logger != nullptr) {
        logger->error(failure, std::nullopt, std::nullopt, QStringLiteral("isCallFinished"));
    }
    co_return false;
}

// ---- persistence and lifetime --------------------------------------------------------

std::optional<VoipState> VoipCubit::fromJson(const QJsonObject &) const {
    // The stored JSON is ignored: every restore yields the default, idle state.
    log(QStringLiteral("fromJson — coerce to idle (a call never survives a restart)"));
    return VoipState{};
}

// Removes only this engine's key; without a storage instance nothing happens.
QCoro::Task<void> VoipCubit::clearStorage() {
    if (HydratedStorage *storage = HydratedStorage::instance()) {
        co_await storage->remove(kStorageKey);
    }
}

// The reconcilers are cancelled first so no backend check runs after the close; the remote control
// and the pauses end next, and the base close comes last.
void VoipCubit::close() {
    if (reconciler_ != nullptr) {
        reconciler_->cancelAll();
    }
    // An open consent dialog or permission wait would otherwise outlive the engine.
    if (services_.remoteControl != nullptr) {
        services_.remoteControl->stop(QStringLiteral("the call engine closed"));
    }
    // Nothing waits on after the close: an ended call's pause would otherwise keep its
    // handler, and the call it holds, suspended for good.
    pauses_->closeAll();
    HydratedCubit<VoipState>::close();
}
