/*
 * Runs one call's accept and voice work as coroutines that check after each await whether the
 * attempt object still lives (through QPointer) and whether the call is still the ongoing one.
 * accept() goes from the backend's accept, through a status check when it is refused, to the voice
 * set-up. setUpVoice and rebuildVoice share the voiceTurn_ counter: bumping it hands the voice to
 * the newest caller, and older set-ups come back superseded. release and releaseMedia pair with
 * signals that untilReleased and untilMediaReleased wait on.
 */
#include "blocs/voip/call_attempt.h"

#include <QPointer>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/call_record_check.h"
#include "blocs/voip/voip_pauses.h"
#include "completion/signal_wait.h"
#include "core/time_cap.h"
#include "models/call/get_call_status.h"

namespace {

// Renders a flag as text for log lines.
QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

CallAttempt::CallAttempt(AppCallData call, VoipServices services, VoipTiming timing, std::shared_ptr<VoipPauses> pauses,
                         QObject *parent)
    : QObject(parent),
      call_(std::move(call)),
      services_(std::move(services)),
      timing_(timing),
      pauses_(std::move(pauses)) {}

void CallAttempt::logError(const QString &message, const QString &tag) const {
    voipLogError(services_, message, tag);
}

// Emits released only on the first call, so waiters wake once and later calls do nothing.
void CallAttempt::release() {
    if (!released_) {
        released_ = true;
        Q_EMIT released();
    }
}

// The flag is checked first so a caller arriving after the signal already fired does not wait for
// one that never comes.
QCoro::Task<void> CallAttempt::untilReleased() {
    if (!released_) {
        co_await nextSignal(this, &CallAttempt::released);
    }
}

// std::exchange sets the flag and returns its old value: the first call sees false and returns
// true, and every later call returns false.
bool CallAttempt::takeConnectionReport() {
    return !std::exchange(connectionReported_, true);
}

// Without a call cubit there is no ongoing call, so the attempt counts as stopped.
bool CallAttempt::shouldStop() const {
    const std::optional<AppCallData> ongoing =
        services_.callCubit != nullptr ? services_.callCubit->state().ongoingCall : std::nullopt;
    return ended_ || !ongoing || ongoing->uuid != uuid();
}

// ---- accept ----------------------------------------------------------------------------

QCoro::Task<CallAttempt::AcceptResult> CallAttempt::accept() {
    // self becomes null if the attempt is deleted during an await; each resume checks it before
    // touching members.
    QPointer<CallAttempt> self(this);
    bool accepted = false;
    try {
        accepted = co_await markCallAsAnswered();
    } catch (const std::exception &e) {
        // A failure that arrives after the attempt ended or was deleted is not reported; the end
        // already handles the call.
        if (!self || shouldStop()) {
            co_return AcceptResult::stopped();
        }
        logError(QStringLiteral("Accept failed for ") + uuid() + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                 QStringLiteral("_onAcceptCall"));
        co_return AcceptResult::endCall(QStringLiteral("callAcceptFailed"), true);
    }
    if (!self) {
        co_return AcceptResult::stopped();
    }
    if (shouldStop()) {
        voipLog(QStringLiteral("Accept aborted after markCallAsAnswered for ") + uuid() +
                QStringLiteral(" (accepted=") + yesNo(accepted) + u')');
        co_return AcceptResult::stopped();
    }
    // A refused accept can still mean this device holds the call; only a connected result from
    // acceptRefused lets the voice start.
    if (!accepted) {
        const AcceptResult refused = co_await acceptRefused();
        if (!self || refused.kind != AcceptResult::Kind::connected) {
            co_return refused;
        }
    }
    co_return co_await acceptVoice();
}

QCoro::Task<bool> CallAttempt::markCallAsAnswered() {
    const bool accepted = co_await services_.backend->acceptCall();
    voipLog(accepted ? QStringLiteral("markCallAsAnswered: backend accept succeeded for ") + uuid()
                     : QStringLiteral("markCallAsAnswered: backend accept skipped for ") + uuid() +
                           QStringLiteral(" (call may already be final)"));
    co_return accepted;
}

// The backend refused the accept: go on (`connected`) only when this device holds the call.
QCoro::Task<CallAttempt::AcceptResult> CallAttempt::acceptRefused() {
    QPointer<CallAttempt> self(this);
    std::optional<GetCallStatus> status;
    QString myDevice;
    try {
        // A failure of either request is only logged; status stays empty when the status request
        // itself failed, and the checks below then end the call with callAcceptFailed.
        status = GetCallStatus::fromJson(co_await services_.backend->getCallStatus(uuid()));
        // Never `cond ? co_await f() : QString()`: g++ 12 destroys the awaited temporary of a
        // conditional expression twice, which drops a reference that the device id cache holds.
        if (services_.deviceId) {
            myDevice = co_await services_.deviceId();
        }
    } catch (const std::exception &e) {
        if (self) {
            voipLog(QStringLiteral("Accept refused and status unknown for ") + uuid() + QStringLiteral(": ") +
                    QString::fromUtf8(e.what()));
        }
    }
    if (!self || shouldStop()) {
        co_return AcceptResult::stopped();
    }
    // A call already final on the backend ends here without notifying the backend.
    if (status && status->isFinal()) {
        voipLog(QStringLiteral("Accept aborted: backend already final (") + status->callStatus.value_or(QString()) +
                QStringLiteral(") for ") + uuid());
        co_return AcceptResult::endCall(QStringLiteral("callAlreadyEnded"), false);
    }
    // Unknown or held elsewhere: end here only, never on the backend (another device may
    // be talking).
    if (!status || status->acceptedByDeviceId != myDevice) {
        voipLog(QStringLiteral("Accept refused for ") + uuid() + QStringLiteral(": not held by this device"));
        const QString message = status ? QStringLiteral("callAcceptedElsewhere") : QStringLiteral("callAcceptFailed");
        // Both flags are false: the backend is neither told nor reconciled, since the call may
        // live on another device.
        co_return AcceptResult::endCall(message, false, false);
    }
    co_return AcceptResult::connected();
}

QCoro::Task<CallAttempt::AcceptResult> CallAttempt::acceptVoice() {
    QPointer<CallAttempt> self(this);
    // Once any set-up has taken a turn, such as a rebuild that began while the backend's accept
    // was pending, the accept does not start a second one.
    if (voiceStarted()) {
        voipLog(QStringLiteral("Accept leaves the voice of ") + uuid() + QStringLiteral(" to the rebuild"));
        co_return AcceptResult::stopped();
    }
    // The turn is taken before the first await, so this set-up owns the voice until a rebuild or
    // release bumps the counter.
    const quint64 turn = ++voiceTurn_;
    VoiceResult result = VoiceResult::stopped;
    try {
        result = co_await setUpVoice(turn);
    } catch (const VoiceSetupError &e) {
        if (!self || shouldStop()) {
            co_return AcceptResult::stopped();
        }
        logError(QStringLiteral("audiobridge joinRoom failed for ") + uuid() + QStringLiteral(": ") +
                     QString::fromUtf8(e.what()),
                 QStringLiteral("setupAudioBridge"));
        // The error carries the key of the message the user sees.
        co_return AcceptResult::endCall(e.userMessageKey(), true);
    }
    if (!self) {
        co_return AcceptResult::stopped();
    }
    if (result == VoiceResult::superseded) {
        voipLog(QStringLiteral("Accept's voice set-up for ") + uuid() +
                QStringLiteral(" was superseded by a rebuild; the rebuild reports the connection"));
        co_return AcceptResult::stopped();
    }
    if (result != VoiceResult::joined || shouldStop()) {
        voipLog(QStringLiteral("Accept aborted after audio bridge for ") + uuid());
        co_return AcceptResult::stopped();
    }
    // If a rebuild that joined first already took the report, the accept stops instead, so the
    // connection is reported once.
    co_return takeConnectionReport() ? AcceptResult::connected() : AcceptResult::stopped();
}

// ---- the voice -------------------------------------------------------------------------

// One set-up of the voice for the given turn. A set-up whose turn passed while it ran is
// superseded, also when it failed: its failure is the teardown the new owner did.
QCoro::Task<CallAttempt::VoiceResult> CallAttempt::setUpVoice(quint64 turn) {
    QPointer<CallAttempt> self(this);
    VoiceConnection *voice = services_.voice;
    voipLog(QStringLiteral("setupAudioBridge: entry callId=") + uuid() + QStringLiteral(" (bridge=") +
            yesNo(voice != nullptr && voice->hasBridge()) + QStringLiteral(", turn=") + QString::number(turn) + u')');
    if (shouldStop() || !holdsVoice(turn)) {
        voipLog(QStringLiteral("setupAudioBridge: aborted (call no longer active) callId=") + uuid());
        // Still holding the turn means a plain stop; having lost it means a newer set-up or
        // release took over.
        co_return holdsVoice(turn) ? VoiceResult::stopped : VoiceResult::superseded;
    }
    if (voice == nullptr) {
        throw VoiceSetupError(QStringLiteral("no voice connection"), QStringLiteral("callVoiceFailed"));
    }
    // The set-up polls this to give up midway; it captures the QPointer, so it stays callable
    // after the attempt is deleted.
    const VoiceConnection::AbortCheck aborted = [self, turn] {
        return !self || self->shouldStop() || !self->holdsVoice(turn);
    };
    bool finished = false;
    try {
        // The whole set-up is bounded: a gateway that does not answer ends it with a message.
        finished = co_await TimeCap::within(voice->setup(voiceParamsOf(call_), aborted), timing_.setupCap);
    } catch (const std::exception &e) {
        if (!self) {
            co_return VoiceResult::stopped;
        }
        // Only the turn's current owner rethrows; a failure after losing the turn comes from the
        // new owner's teardown and is reported as superseded.
        if (!holdsVoice(turn)) {
            voipLog(QStringLiteral("setupAudioBridge: superseded for callId=") + uuid() +
                    QStringLiteral(" (its failure ignored: ") + QString::fromUtf8(e.what()) + u')');
            co_return VoiceResult::superseded;
        }
        voipLog(QStringLiteral("setupAudioBridge: FAILED for callId=") + uuid() + QStringLiteral(" error=") +
                QString::fromUtf8(e.what()));
        throw;
    }
    if (!self) {
        co_return VoiceResult::stopped;
    }
    if (!holdsVoice(turn)) {
        voipLog(QStringLiteral("setupAudioBridge: superseded for callId=") + uuid());
        co_return VoiceResult::superseded;
    }
    // When finished is false the set-up did not end within timing_.setupCap; the half-built
    // connection is disposed before the error.
    if (!finished) {
        co_await voice->dispose();
        throw VoiceSetupError(QStringLiteral("voice set-up timed out"), QStringLiteral("callConnectionLost"));
    }
    if (shouldStop()) {
        co_return VoiceResult::stopped;
    }
    voipLog(QStringLiteral("setupAudioBridge: completed for callId=") + uuid());
    // After a join, emits the call state again with its current speaker flag, and carries a muted
    // state over to the new connection.
    if (CallCubit *calls = services_.callCubit) {
        const bool speaker = calls->state().isSpeakerOn;
        calls->emit(calls->state().with([speaker](CallState &s) { s.isSpeakerOn = speaker; }));
        if (calls->state().muted) {
            co_await voice->setMuted(true);
        }
    }
    co_return VoiceResult::joined;
}

QCoro::Task<CallAttempt::VoiceResult> CallAttempt::rebuildVoice() {
    QPointer<CallAttempt> self(this);
    // The new turn supersedes any set-up still running, the accept's included.
    const quint64 turn = ++voiceTurn_;
    rebuilding_ = true;
    // Only a share that ran before the rebuild is started again on the new voice.
    const std::optional<AppCallData> ongoing =
        services_.callCubit != nullptr ? services_.callCubit->state().ongoingCall : std::nullopt;
    // Read before the dispose below, which ends the share.
    const bool wasSharing = ongoing && ongoing->uuid == uuid() && ongoing->isScreenSharing;
    voipLog(QStringLiteral("trying reconnect for ongoing call id ") + uuid());
    // Clears rebuilding_ only while the attempt lives; the returns taken after the attempt is gone
    // skip it.
    const auto finish = [self](VoiceResult result) {
        if (self) {
            self->rebuilding_ = false;
        }
        return result;
    };
    try {
        co_await disposeVoice(services_);
        if (!self) {
            co_return VoiceResult::stopped;
        }
        co_await releaseShare();
        if (!self) {
            co_return VoiceResult::stopped;
        }
        // A pause that the engine cut short (waited is false) stops the rebuild.
        const bool waited = co_await pauses_->pause(timing_.rebuildDelay);
        if (!self) {
            co_return VoiceResult::stopped;
        }
        if (!waited) {
            co_return finish(VoiceResult::stopped);
        }
        // A newer rebuild or a release during the pause took the turn.
        if (!holdsVoice(turn)) {
            co_return finish(VoiceResult::superseded);
        }
        if (shouldStop()) {
            co_return finish(VoiceResult::stopped);
        }
        voipLog(QStringLiteral("Reconnecting to audio bridge"));
        // The record in memory still holds the token and PIN (the persisted one does not).
        const VoiceResult result = co_await setUpVoice(turn);
        if (!self) {
            co_return VoiceResult::stopped;
        }
        if (result == VoiceResult::joined && wasSharing && services_.screenShare != nullptr) {
            co_await services_.screenShare->toggle(true);
        }
        co_return finish(result);
    } catch (...) {
        finish(VoiceResult::stopped);
        throw;
    }
}

// Static, so it works from the services alone, without an attempt.
QCoro::Task<void> CallAttempt::disposeVoice(const VoipServices &services) {
    VoiceConnection *voice = services.voice;
    if (voice == nullptr) {
        co_return;
    }
    CallCubit *calls = services.callCubit;
    QPointer<CallCubit> callsAlive(calls);
    // Read before dispose, which closes the bridge; the flag is cleared only when there was a
    // bridge and the cubit survived the await.
    const bool had = voice->hasBridge();
    co_await voice->dispose();
    if (had && callsAlive) {
        calls->emit(calls->state().with([](CallState &s) { s.audioBridgeConnected = false; }));
    }
}

QCoro::Task<void> CallAttempt::releaseShare() {
    if (services_.screenShare != nullptr) {
        co_await services_.screenShare->dispose();
    }
}

QCoro::Task<void> CallAttempt::releaseVoice() {
    ++voiceTurn_;  // whatever set-up still runs is no longer the voice's owner
    co_await disposeVoice(services_);
}

// releasingMedia_ stays set from the start of the share's release until the voice is released,
// which is the span untilMediaReleased waits out.
QCoro::Task<void> CallAttempt::releaseMedia() {
    QPointer<CallAttempt> self(this);
    releasingMedia_ = true;
    co_await releaseShare();
    if (self) {
        co_await releaseVoice();
    }
    if (self) {
        releasingMedia_ = false;
        Q_EMIT mediaReleased();
    }
}

// Returns at once when no release runs; otherwise waits for mediaReleased.
QCoro::Task<void> CallAttempt::untilMediaReleased() {
    if (releasingMedia_) {
        co_await nextSignal(this, &CallAttempt::mediaReleased);
    }
}
