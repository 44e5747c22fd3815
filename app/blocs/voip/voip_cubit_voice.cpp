// The call engine's voice: the single-flight set-up, mute and speaker, the rebuild after a
// failed connection or a network change, and the connectivity watch.

#include <QCoro/QCoroSignal>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/call_record_check.h"
#include "blocs/voip/connectivity_watch.h"
#include "blocs/voip/voip_cubit.h"
#include "core/detached.h"
#include "core/time_cap.h"
#include "data/logger/logger_repository.h"

struct VoipCubit::SetupFlight {
    TimeCap::Settled settled;
    bool done = false;
    std::exception_ptr error;
};

QCoro::Task<void> VoipCubit::setupAudioBridge(VoiceCallParams params, quint64 generation) {
    const QString uuid = params.callId;
    VoiceConnection *voice = services_.voice;
    log(QStringLiteral("setupAudioBridge: entry callId=") + uuid + QStringLiteral(" (bridge=") +
        (voice != nullptr && voice->hasBridge() ? QStringLiteral("true") : QStringLiteral("false")) +
        QStringLiteral(", inflight=") + (audioBridgeSetup_ ? QStringLiteral("true") : QStringLiteral("false")) + u')');
    if (shouldAbortCallWork(uuid, generation)) {
        log(QStringLiteral("setupAudioBridge: aborted (call no longer active) callId=") + uuid);
        co_return;
    }
    if (voice == nullptr) {
        throw VoiceSetupError(QStringLiteral("no voice connection"), QStringLiteral("callVoiceFailed"));
    }
    if (voice->hasBridge()) {
        log(QStringLiteral("setupAudioBridge: bridge already attached, skipping setup"));
        co_return;
    }
    if (std::shared_ptr<SetupFlight> running = audioBridgeSetup_) {
        log(QStringLiteral("setupAudioBridge: awaiting in-flight setup"));
        if (!running->done) {
            co_await qCoro(&running->settled, &TimeCap::Settled::settled);
        }
        co_return;
    }
    QPointer<VoipCubit> self(this);
    auto flight = std::make_shared<SetupFlight>();
    audioBridgeSetup_ = flight;
    try {
        co_await runAudioBridgeSetup(params, generation);
        log(QStringLiteral("setupAudioBridge: completed for callId=") + uuid);
    } catch (const std::exception &e) {
        flight->error = std::current_exception();
        if (self) {
            log(QStringLiteral("setupAudioBridge: FAILED for callId=") + uuid + QStringLiteral(" error=") +
                QString::fromUtf8(e.what()));
        }
    }
    flight->done = true;
    if (self && audioBridgeSetup_ == flight) {
        audioBridgeSetup_.reset();
    }
    Q_EMIT flight->settled.settled();
    if (flight->error) {
        std::rethrow_exception(flight->error);
    }
}

QCoro::Task<void> VoipCubit::runAudioBridgeSetup(VoiceCallParams params, quint64 generation) {
    QPointer<VoipCubit> self(this);
    VoiceConnection *voice = services_.voice;
    const QString uuid = params.callId;
    const VoiceConnection::AbortCheck aborted = [self, uuid, generation] {
        return !self || self->shouldAbortCallWork(uuid, generation);
    };
    // The whole set-up is bounded: a gateway that does not answer ends it with a message.
    const bool finished = co_await TimeCap::within(voice->setup(params, aborted), timing_.setupCap);
    if (!self) {
        co_return;
    }
    if (!finished) {
        co_await voice->dispose();
        throw VoiceSetupError(QStringLiteral("voice set-up timed out"), QStringLiteral("callConnectionLost"));
    }
    if (aborted()) {
        co_return;
    }
    if (CallCubit *calls = services_.callCubit) {
        toggleSpeaker(uuid, calls->state().isSpeakerOn);
        if (calls->state().muted) {
            co_await voice->setMuted(true);
        }
    }
}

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

QCoro::Task<void> VoipCubit::reconnectCallFromScratch() {
    QPointer<VoipCubit> self(this);
    const std::optional<AppCallData> ongoing = ongoingCall();
    if (!ongoing) {
        co_return;
    }
    if (teardownGuard()) {
        log(QStringLiteral("reconnectCallFromScratch skipped: call teardown in progress"));
        co_return;
    }
    const VoipCallState::Phase phase = state().callState.phase();
    if (phase != VoipCallState::Phase::connecting && phase != VoipCallState::Phase::inCall) {
        log(QStringLiteral("reconnectCallFromScratch skipped: call not accepted yet (callState=") +
            VoipCallState::phaseName(phase) + u')');
        co_return;
    }
    const quint64 generation = generation_;
    const QString uuid = ongoing->uuid;
    // Only a share that ran before the rebuild is started again on the new voice.
    const bool wasSharing = ongoing->isScreenSharing;
    log(QStringLiteral("trying reconnect for ongoing call id ") + uuid);
    co_await disposeAudioBridge();
    if (!self) {
        co_return;
    }
    co_await disposeScreenShare();
    if (!self) {
        co_return;
    }
    co_await waitFor(timing_.rebuildDelay);
    if (!self || shouldAbortCallWork(uuid, generation)) {
        co_return;
    }
    log(QStringLiteral("Reconnecting to audio bridge"));
    // The record in memory still holds the token and PIN (the persisted one does not).
    co_await setupAudioBridge(voiceParamsOf(*ongoing), generation);
    if (!self || shouldAbortCallWork(uuid, generation)) {
        co_return;
    }
    if (services_.screenShare != nullptr && wasSharing) {
        co_await services_.screenShare->toggle(true);
    }
}

void VoipCubit::onVoiceFailed(const QString &reason) {
    if (audioBridgeReconnecting_) {
        log(QStringLiteral("audiobridge reconnect already in-flight; ignoring failed event"));
        return;
    }
    if (!ongoingCall()) {
        log(QStringLiteral("audiobridge connection failed but no ongoing call; not reconnecting"));
        return;
    }
    if (teardownGuard()) {
        log(QStringLiteral("audiobridge connection failed during teardown; not reconnecting"));
        return;
    }
    Detached::run(rebuildAfterFailure(reason), QStringLiteral("[VoipCubit] audiobridge-reconnect"));
}

QCoro::Task<void> VoipCubit::rebuildAfterFailure(QString reason) {
    QPointer<VoipCubit> self(this);
    const std::optional<AppCallData> ongoing = ongoingCall();
    if (!ongoing) {
        co_return;
    }
    const QString uuid = ongoing->uuid;
    const quint64 generation = generation_;
    audioBridgeReconnecting_ = true;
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
    audioBridgeReconnecting_ = false;
    // A voice that cannot come back ends the call rather than leaving it silent.
    if (failed && !shouldAbortCallWork(uuid, generation)) {
        endLocallyWithMessage(uuid, QStringLiteral("callConnectionLost"), true);
    }
}

// ---- connectivity ----------------------------------------------------------------------

QCoro::Task<void> VoipCubit::initConnectivity() {
    if (!services_.connectivity) {
        co_return;
    }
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

void VoipCubit::onConnectivityChanged(bool hasCallTransport) {
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().with([](CallState &s) { s.audioBridgeConnected = false; }));
    }
    if (hasCallTransport && !audioBridgeReconnecting_) {
        Detached::run(rebuildAfterFailure(QStringLiteral("network changed")),
                      QStringLiteral("[VoipCubit] reconnect after network change"));
    }
}
