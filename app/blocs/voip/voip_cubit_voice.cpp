// The call engine's voice: mute and speaker, the rebuild after a failed connection or a
// network change (the live call's attempt does the work), and the connectivity watch.

#include "blocs/call/call_cubit.h"
#include "blocs/voip/call_attempt.h"
#include "blocs/voip/connectivity_watch.h"
#include "blocs/voip/voip_cubit.h"
#include "core/detached.h"
#include "data/logger/logger_repository.h"

// The CallCubit's muted flag changes only when the bridge reports the configure as applied, so the
// UI shows what the voice actually does. Without a bridge, nothing changes.
QCoro::Task<void> VoipCubit::muteCall(QString uuid, bool muted) {
    Q_UNUSED(uuid);
    QPointer<VoipCubit> self(this);
    VoiceConnection *voice = services_.voice;
    if (voice == nullptr || !voice->hasBridge()) {
        co_return;
    }
    const bool applied = co_await voice->setMuted(muted);
    if (self && applied) {
        if (CallCubit *calls = services_.callCubit) {
            calls->emit(calls->state().with([muted](CallState &s) { s.muted = muted; }));
        }
    }
}

// Only the CallCubit's flag is set here. uuid is not used.
void VoipCubit::toggleSpeaker(const QString &uuid, bool on) {
    Q_UNUSED(uuid);
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().with([on](CallState &s) { s.isSpeakerOn = on; }));
    }
}

QCoro::Task<void> VoipCubit::toggleScreenSharing() {
    if (services_.screenShare != nullptr) {
        co_await services_.screenShare->toggle(false);
    }
}

// A rebuild needs an accepted phase (connecting or inCall) and the ongoing call's own attempt with
// its voice started. For example, a ringing call or a teardown in progress is skipped quietly,
// which is not a failure.
QCoro::Task<void> VoipCubit::reconnectCallFromScratch() {
    QPointer<VoipCubit> self(this);
    const std::optional<AppCallData> ongoing = ongoingCall();
    if (!ongoing) {
        co_return;
    }
    const std::shared_ptr<CallAttempt> attempt = attempt_;
    if (isCallEndInProgress()) {
        log(QStringLiteral("reconnectCallFromScratch skipped: call teardown in progress"));
        co_return;
    }
    const VoipCallState::Phase phase = state().callState.phase();
    const bool accepted = phase == VoipCallState::Phase::connecting || phase == VoipCallState::Phase::inCall;
    // Before the accept reached its voice there is nothing to rebuild: its set-up comes.
    if (!accepted || !attempt || attempt->uuid() != ongoing->uuid || !attempt->voiceStarted()) {
        log(QStringLiteral("reconnectCallFromScratch skipped: call not accepted yet (callState=") +
            VoipCallState::phaseName(phase) + u')');
        co_return;
    }
    const CallAttempt::VoiceResult result = co_await attempt->rebuildVoice();
    // The result is dropped when the engine is gone, when the rebuild did not join, or when the
    // attempt was replaced or ended meanwhile.
    if (!self || result != CallAttempt::VoiceResult::joined || attempt_ != attempt || attempt->isEnded()) {
        co_return;
    }
    // The rebuild took the voice over from the accept's set-up: it reports the connection.
    if (state().callState.phase() == VoipCallState::Phase::connecting && attempt->takeConnectionReport()) {
        log(QStringLiteral("Call accepted → connecting (voice rebuilt during the set-up)"));
        add(VoipEvents::CallConnected{});
    }
}

// Each guard avoids a rebuild that would race something else: an earlier rebuild still running, no
// call at all, or a teardown in progress.
void VoipCubit::onVoiceFailed(const QString &reason) {
    if (attempt_ && attempt_->isRebuilding()) {
        log(QStringLiteral("audiobridge reconnect already in-flight; ignoring failed event"));
        return;
    }
    if (!ongoingCall()) {
        log(QStringLiteral("audiobridge connection failed but no ongoing call; not reconnecting"));
        return;
    }
    if (isCallEndInProgress()) {
        log(QStringLiteral("audiobridge connection failed during teardown; not reconnecting"));
        return;
    }
    Detached::run(rebuildAfterFailure(reason), QStringLiteral("[VoipCubit] audiobridge-reconnect"));
}

// Only a thrown error counts as failure. A reconnect that skipped quietly leaves the call as it
// is.
QCoro::Task<void> VoipCubit::rebuildAfterFailure(QString reason) {
    QPointer<VoipCubit> self(this);
    const std::optional<AppCallData> ongoing = ongoingCall();
    const std::shared_ptr<CallAttempt> attempt = attempt_;
    if (!ongoing) {
        co_return;
    }
    const QString uuid = ongoing->uuid;
    if (services_.logger != nullptr) {
        services_.logger->info(QStringLiteral("audiobridge connection FAILED (") + reason +
                               QStringLiteral("), reconnecting from scratch (call=") + uuid + u')');
    }
    bool failed = false;
    try {
        co_await reconnectCallFromScratch();
    } catch (const std::exception &e) {
        failed = true;
        if (self) {
            logError(QStringLiteral("audiobridge auto-reconnect failed: ") + QString::fromUtf8(e.what()),
                     QStringLiteral("audiobridge-reconnect"));
        }
    }
    if (!self) {
        co_return;
    }
    // A voice that cannot come back ends the call rather than leaving it silent.
    if (failed && attempt && attempt_ == attempt && !attempt->isEnded()) {
        endLocallyWithMessage(uuid, QStringLiteral("callConnectionLost"), true);
    }
}

// ---- connectivity ----------------------------------------------------------------------

QCoro::Task<void> VoipCubit::initConnectivity() {
    if (!services_.connectivity) {
        co_return;
    }
    // The watch is created once, owned by the engine as its QObject parent, and restarted on later
    // calls. Its loggers tolerate a missing logger.
    if (connectivityWatch_ == nullptr) {
        LoggerRepository *logger = services_.logger;
        const auto info = [logger](const QString &message) {
            if (logger != nullptr) {
                logger->info(message);
            }
        };
        const auto error = [logger](const QString &message) {
            if (logger != nullptr) {
                logger->error(message);
            }
        };
        connectivityWatch_ = new ConnectivityWatch(
            services_.connectivity, [this](bool hasCallTransport) { onConnectivityChanged(hasCallTransport); }, info,
            error, this);
    }
    co_await connectivityWatch_->start();
}

void VoipCubit::disposeConnectivity() {
    if (connectivityWatch_ != nullptr) {
        connectivityWatch_->stop();
    }
}

// Any change marks the bridge disconnected in the UI state. A rebuild starts only when a transport
// for calls exists and no rebuild is already running.
void VoipCubit::onConnectivityChanged(bool hasCallTransport) {
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().with([](CallState &s) { s.audioBridgeConnected = false; }));
    }
    if (hasCallTransport && !(attempt_ && attempt_->isRebuilding())) {
        Detached::run(rebuildAfterFailure(QStringLiteral("network changed")),
                      QStringLiteral("[VoipCubit] reconnect after network change"));
    }
}
