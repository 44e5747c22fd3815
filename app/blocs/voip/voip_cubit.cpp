#include "blocs/voip/voip_cubit.h"

#include <QTimer>

#include <type_traits>

#include "blocs/call/call_cubit.h"
#include "blocs/voip/call_end_reconciler.h"
#include "blocs/voip/call_record_check.h"
#include "blocs/voip/connectivity_watch.h"
#include "core/detached.h"
#include "core/hydrated_storage.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"
#include "models/call/get_call_status.h"

#include <QCoro/QCoroSignal>

VoipCubit::VoipCubit(QObject *parent) : VoipCubit(Services{}, Timing{}, parent) {}

VoipCubit::VoipCubit(Services services, QObject *parent) : VoipCubit(std::move(services), Timing{}, parent) {}

VoipCubit::VoipCubit(Services services, Timing timing, QObject *parent)
    : HydratedCubit<VoipState>(kStorageKey, VoipState{}, parent), services_(std::move(services)), timing_(timing) {
    hydrate();
    if (services_.backend != nullptr) {
        reconciler_ = new CallEndReconciler(
            CallEndReconciler::Services{*services_.backend, services_.deviceId, services_.isLoggedIn,
                                        [this](const QString &m) { log(m); }},
            timing_.reconcileInterval, timing_.reconcileAttempts, this);
    }
    if (VoiceConnection *voice = services_.voice) {
        connect(voice, &VoiceConnection::bridgeConnectedChanged, this, [this](bool connected) {
            if (CallCubit *calls = services_.callCubit) {
                calls->emit(calls->state().with([connected](CallState &s) { s.audioBridgeConnected = connected; }));
            }
        });
        connect(voice, &VoiceConnection::participantsChanged, this,
                [this](const QMap<QString, relvane::AudioBridgeParticipants> &participants) {
                    VoipState next = state();
                    next.participants = participants;
                    emit(next);
                });
        connect(voice, &VoiceConnection::connectionFailed, this,
                [this] { onVoiceFailed(QStringLiteral("peer connection failed")); });
        connect(voice, &VoiceConnection::gatewayLost, this, &VoipCubit::onVoiceFailed);
        connect(voice, &VoiceConnection::handleChanged, this, &VoipCubit::voiceHandleChanged);
    }
    if (CallStatusChannel *channel = services_.channel) {
        connect(channel, &CallStatusChannel::message, this, [this](const QString &uuid, const QJsonObject &message) {
            Detached::run(handleCallChannelMessage(uuid, message), QStringLiteral("[VoipCubit] call channel message"));
        });
        connect(channel, &CallStatusChannel::historyLost, this, [this](const QString &uuid) {
            Detached::run(handleCallChannelHistoryLost(uuid), QStringLiteral("[VoipCubit] call channel history"));
        });
    }
}

VoipCubit::~VoipCubit() = default;

relvane::NetworkQualityWatcher *VoipCubit::watchVoiceQuality(relvane::RtpStreamDirection direction, Millis interval,
                                                             relvane::NetworkQualityThresholds thresholds) {
    return services_.voice != nullptr ? services_.voice->watchNetworkQuality(direction, interval, thresholds) : nullptr;
}

// Only phases and uuids reach the log: the call record also holds the gateway secrets.
void VoipCubit::log(const QString &message) const {
    debugPrint(QStringLiteral("[VoipCubit] ") + message);
}

void VoipCubit::logError(const QString &message, const QString &tag) const {
    if (services_.logger != nullptr) {
        services_.logger->error(message, std::nullopt, std::nullopt, tag);
    } else {
        log(message);
    }
}

std::optional<AppCallData> VoipCubit::ongoingCall() const {
    return services_.callCubit != nullptr ? services_.callCubit->state().ongoingCall : std::nullopt;
}

bool VoipCubit::shouldAbortCallWork(const QString &uuid) const {
    const std::optional<AppCallData> ongoing = ongoingCall();
    return teardownGuard() || !ongoing || ongoing->uuid != uuid;
}

bool VoipCubit::shouldAbortCallWork(const QString &uuid, quint64 generation) const {
    return generation != generation_ || shouldAbortCallWork(uuid);
}

bool VoipCubit::hasReconcilerFor(const QString &uuid) const {
    return reconciler_ != nullptr && reconciler_->isScheduled(uuid);
}

void VoipCubit::updateOngoingCall(CallStatus status, const std::optional<AppCallData> &data) {
    CallCubit *calls = services_.callCubit;
    if (calls == nullptr) {
        return;
    }
    const std::optional<AppCallData> record = data ? data : calls->state().ongoingCall;
    if (!record) {
        return;
    }
    calls->emit(calls->state().withOngoingCall(record->withCallStatus(status)));
}

void VoipCubit::resetCallState() {
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().with([](CallState &s) {
            s.muted = false;
            s.isSpeakerOn = false;
            s.ongoingCall.reset();
            s.showCallScreen = false;
        }));
    }
}

QCoro::Task<void> VoipCubit::waitFor(Millis duration) {
    if (duration.count() <= 0) {
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(&timer, &QTimer::timeout);
}

// ---- events ------------------------------------------------------------------------

void VoipCubit::add(const VoipEvent &event) {
    QTimer::singleShot(0, this, [this, event] {
        Detached::run(dispatch(event), QStringLiteral("[VoipCubit] ") + QString::fromLatin1(voipEventName(event)));
    });
}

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
        if (self) {
            logError(name + QStringLiteral(" handler failed: ") + QString::fromUtf8(e.what()),
                     QStringLiteral("VoipCubit"));
            Q_EMIT handlerFailed(name);
        }
    }
}

QCoro::Task<void> VoipCubit::onIncomingCall(AppCallData callData) {
    const QString uuid = callData.uuid;
    log(QStringLiteral("_onIncomingCall ") + uuid);
    CallBackend *backend = services_.backend;
    const std::optional<AppCallData> live = liveCall();
    if (live && live->uuid == uuid) {
        log(QStringLiteral("Duplicate incoming call ignored (native ring continues)"));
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
    ++generation_;
    const AppCallData ringing = callData.withCallStatus(CallStatus::ringing);
    updateOngoingCall(CallStatus::ringing, ringing);
    emit(state().with([&](VoipState &s) { s.callState = VoipCallState::ringing(ringing); }));

    const bool skipAlert = pendingAcceptForUuid_ == uuid;
    if (skipAlert) {
        log(QStringLiteral("Skipping incoming FSI for ") + uuid + QStringLiteral(" (already accepted or connecting)"));
    }
    log(QStringLiteral("Emitted ringing"));
    if (services_.alert != nullptr && !skipAlert) {
        services_.alert->show(uuid, callData.caller_name.value_or(QStringLiteral("Caller")));
    }

    if (pendingAcceptForUuid_) {
        if (*pendingAcceptForUuid_ == uuid) {
            log(QStringLiteral("Auto-accepting deferred call ") + uuid);
            pendingAcceptForUuid_.reset();
            pendingRejectForUuid_.reset();
            add(VoipEvents::AcceptCall{});
        } else {
            log(QStringLiteral("Discarding stale _pendingAcceptForUUID=") + *pendingAcceptForUuid_ +
                QStringLiteral(" (incoming uuid=") + uuid + u')');
            pendingAcceptForUuid_.reset();
        }
    }
    if (pendingRejectForUuid_) {
        if (*pendingRejectForUuid_ == uuid) {
            log(QStringLiteral("Auto-rejecting deferred call ") + uuid);
            pendingRejectForUuid_.reset();
            add(VoipEvents::RejectCall{state().isLocal(), true});
        } else {
            log(QStringLiteral("Discarding stale _pendingRejectForUUID=") + *pendingRejectForUuid_ +
                QStringLiteral(" (incoming uuid=") + uuid + u')');
            pendingRejectForUuid_.reset();
        }
    }
}

QCoro::Task<void> VoipCubit::onAcceptCall() {
    const VoipCallState phase = state().callState;
    log(QStringLiteral("_onAcceptCall callState=") + phase.toString());
    if (teardownGuard()) {
        log(QStringLiteral("_onAcceptCall: ignored; call teardown already in progress"));
        co_return;
    }
    if (phase.phase() != VoipCallState::Phase::ringing) {
        const std::optional<AppCallData> ongoing = ongoingCall();
        std::optional<QString> uuid = ongoing ? std::optional(ongoing->uuid) : std::nullopt;
        if (!uuid && phase.call()) {
            uuid = phase.call()->uuid;
        }
        if (!uuid) {
            uuid = pendingAcceptForUuid_;
        }
        pendingAcceptForUuid_ = uuid;
        log(QStringLiteral("Accept deferred for ") + uuid.value_or(QStringLiteral("null")) +
            QStringLiteral(": state is not ringing yet (callState=") + VoipCallState::phaseName(phase.phase()) +
            QStringLiteral(", ongoingCall=") + (ongoing ? ongoing->uuid : QStringLiteral("null")) + u')');
        co_return;
    }
    QPointer<VoipCubit> self(this);
    const AppCallData call = *phase.call();
    const QString uuid = call.uuid;
    const quint64 generation = generation_;
    pendingAcceptForUuid_.reset();
    pendingRejectForUuid_.reset();
    acceptingCallId_ = uuid;

    const AppCallData connecting = call.withCallStatus(CallStatus::connecting);
    emit(state().with([&](VoipState &s) { s.callState = VoipCallState::connecting(connecting); }));
    updateOngoingCall(CallStatus::connecting, call);
    if (services_.alert != nullptr) {
        services_.alert->dismiss();
    }

    // Whatever way the accept leaves, the flags it owns are cleared.
    const auto finish = [self, uuid] {
        if (self && self->acceptingCallId_ == uuid) {
            self->acceptingCallId_.reset();
            self->callEndInProgress_ = false;
        }
    };
    try {
        bool accepted = false;
        try {
            accepted = co_await markCallAsAnswered(uuid);
        } catch (const std::exception &e) {
            if (!self) {
                co_return;
            }
            finish();
            if (!shouldAbortCallWork(uuid, generation)) {
                logError(
                    QStringLiteral("Accept failed for ") + uuid + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                    QStringLiteral("_onAcceptCall"));
                endLocallyWithMessage(uuid, QStringLiteral("callAcceptFailed"), true);
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
        if (shouldAbortCallWork(uuid, generation)) {
            log(QStringLiteral("Accept aborted after markCallAsAnswered for ") + uuid + QStringLiteral(" (accepted=") +
                (accepted ? QStringLiteral("true") : QStringLiteral("false")) + u')');
            finish();
            co_return;
        }
        if (!accepted) {
            // The backend refused the accept: go on only when this device holds the call.
            std::optional<GetCallStatus> status;
            QString myDevice;
            try {
                status = GetCallStatus::fromJson(co_await services_.backend->getCallStatus(uuid));
                myDevice = services_.deviceId ? co_await services_.deviceId() : QString();
            } catch (const std::exception &e) {
                if (self) {
                    log(QStringLiteral("Accept refused and status unknown for ") + uuid + QStringLiteral(": ") +
                        QString::fromUtf8(e.what()));
                }
            }
            if (!self) {
                co_return;
            }
            if (shouldAbortCallWork(uuid, generation)) {
                finish();
                co_return;
            }
            if (status && status->isFinal()) {
                log(QStringLiteral("Accept aborted: backend already final (") + status->callStatus.value_or(QString()) +
                    QStringLiteral(") for ") + uuid);
                finish();
                endLocallyWithMessage(uuid, QStringLiteral("callAlreadyEnded"), false);
                co_return;
            }
            // Unknown or held elsewhere: end here only, never on the backend (another device
            // may be talking).
            if (!status || status->acceptedByDeviceId != myDevice) {
                log(QStringLiteral("Accept refused for ") + uuid + QStringLiteral(": not held by this device"));
                finish();
                const QString message =
                    status ? QStringLiteral("callAcceptedElsewhere") : QStringLiteral("callAcceptFailed");
                endLocallyWithMessage(uuid, message, false, false);
                co_return;
            }
        }

        try {
            co_await setupAudioBridge(voiceParamsOf(call), generation);
        } catch (const VoiceSetupError &e) {
            if (!self) {
                co_return;
            }
            finish();
            if (!shouldAbortCallWork(uuid, generation)) {
                logError(QStringLiteral("audiobridge joinRoom failed for ") + uuid + QStringLiteral(": ") +
                             QString::fromUtf8(e.what()),
                         QStringLiteral("setupAudioBridge"));
                endLocallyWithMessage(uuid, e.userMessageKey(), true);
            }
            co_return;
        }
        if (!self) {
            co_return;
        }
        if (shouldAbortCallWork(uuid, generation)) {
            log(QStringLiteral("Accept aborted after audio bridge for ") + uuid);
            finish();
            co_return;
        }
        add(VoipEvents::CallConnected{});
        log(QStringLiteral("Call accepted → connecting"));
        finish();
    } catch (...) {
        finish();
        throw;
    }
}

QCoro::Task<bool> VoipCubit::markCallAsAnswered(QString uuid) {
    const bool accepted = co_await services_.backend->acceptCall();
    log(accepted ? QStringLiteral("markCallAsAnswered: backend accept succeeded for ") + uuid
                 : QStringLiteral("markCallAsAnswered: backend accept skipped for ") + uuid +
                       QStringLiteral(" (call may already be final)"));
    co_return accepted;
}

QCoro::Task<void> VoipCubit::onRejectCall() {
    const VoipCallState phase = state().callState;
    log(QStringLiteral("_onRejectCall callState=") + phase.toString());
    pendingAcceptForUuid_.reset();
    const std::optional<AppCallData> live = phase.liveCall();
    if (!live) {
        const std::optional<AppCallData> ongoing = ongoingCall();
        std::optional<QString> uuid = ongoing ? std::optional(ongoing->uuid) : std::nullopt;
        if (!uuid && phase.call()) {
            uuid = phase.call()->uuid;
        }
        pendingRejectForUuid_ = uuid;
        log(QStringLiteral("Reject deferred for ") + uuid.value_or(QStringLiteral("null")) +
            QStringLiteral(": state is not ringing yet (callState=") + VoipCallState::phaseName(phase.phase()) +
            QStringLiteral(", ongoingCall=") + (ongoing ? ongoing->uuid : QStringLiteral("null")) + u')');
        co_return;
    }
    QPointer<VoipCubit> self(this);
    const QString uuid = live->uuid;
    // Media exist once the call was accepted: a reject then tears them down as well.
    const bool hadMedia = phase.phase() != VoipCallState::Phase::ringing;
    pendingRejectForUuid_.reset();
    ++generation_;
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().withOngoingCall(std::nullopt).withShowCallScreen(false));
    }
    emit(state().with([](VoipState &s) {
        s.callState = VoipCallState::idle();
        s.participants.clear();
    }));
    if (services_.alert != nullptr) {
        services_.alert->dismiss();
    }
    if (services_.currentPath && services_.go && services_.currentPath() == u"/call") {
        services_.go(QStringLiteral("/chats"));
    }

    if (hadMedia) {
        if (services_.remoteControl != nullptr) {
            services_.remoteControl->stop();
        }
        co_await disposeScreenShare();
        if (!self) {
            co_return;
        }
        co_await disposeAudioBridge();
        if (!self) {
            co_return;
        }
    }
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

QCoro::Task<void> VoipCubit::onCallConnected() {
    const VoipCallState phase = state().callState;
    log(QStringLiteral("_onCallConnected callState=") + phase.toString());
    if (teardownGuard()) {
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
    co_await initializeCallEvents(uuid);
    if (!self) {
        co_return;
    }
    Detached::run(sendReadyForRemoteControl(uuid), QStringLiteral("[VoipCubit] ready for remote control"));
    log(QStringLiteral("Janus connected → inCall"));
}

QCoro::Task<void> VoipCubit::sendReadyForRemoteControl(QString uuid) {
    QPointer<VoipCubit> self(this);
    CallBackend *backend = services_.backend;
    if (backend == nullptr) {
        co_return;
    }
    Detached::run(backend->signalClientReadyForRemoteControl(uuid), QStringLiteral("ready for remote control"));
    co_await waitFor(timing_.readyResend);
    if (!self) {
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
        calls->emit(CallState{});
    }
    if (!statusMirroring_) {
        statusMirroring_ = true;
        connect(calls, &CubitBase::stateChanged, this, &VoipCubit::onCallStateChanged);
    }
    co_return;
}

void VoipCubit::onCallStateChanged() {
    const std::optional<AppCallData> ongoing = ongoingCall();
    if (!ongoing || ongoing->callStatus != CallStatus::ringing) {
        lastMirroredRinging_.reset();
        return;
    }
    // One mirror per ringing call, however often the state is emitted while it rings.
    if (lastMirroredRinging_ && lastMirroredRinging_->uuid == ongoing->uuid) {
        return;
    }
    lastMirroredRinging_ = ongoing;
    const QString uuid = ongoing->uuid;
    Detached::run(
        [](QPointer<VoipCubit> owner, QString callId) -> QCoro::Task<void> {
            const std::optional<AppCallData> current = owner->ongoingCall();
            if (!current || current->uuid != callId || current->callStatus != CallStatus::ringing) {
                owner->log(QStringLiteral("Skipping stale RINGING /updateCallStatus for ") + callId);
                co_return;
            }
            co_await owner->updateBackendCallStatus(callId, CallStatus::ringing);
            if (!owner) {
                co_return;
            }
            owner->log(QStringLiteral("initializing call events for ") + callId);
            co_await owner->initializeCallEvents(callId);
        }(QPointer<VoipCubit>(this), uuid),
        QStringLiteral("[VoipCubit] ringing status"));
}

QCoro::Task<void> VoipCubit::updateBackendCallStatus(QString uuid, CallStatus status) {
    QPointer<VoipCubit> self(this);
    try {
        co_await services_.backend->updateCallStatus(uuid, status);
    } catch (const std::exception &e) {
        if (self) {
            log(QStringLiteral("updateBackendCallStatus failed (non-fatal): ") + QString::fromUtf8(e.what()));
        }
    }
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
    log(QStringLiteral("fromJson — coerce to idle (call state rebuilt from CallEventQueue)"));
    return VoipState{};
}

QCoro::Task<void> VoipCubit::clearStorage() {
    if (HydratedStorage *storage = HydratedStorage::instance()) {
        co_await storage->remove(kStorageKey);
    }
}

void VoipCubit::close() {
    if (reconciler_ != nullptr) {
        reconciler_->cancelAll();
    }
    // An open consent dialog or permission wait would otherwise outlive the engine.
    if (services_.remoteControl != nullptr) {
        services_.remoteControl->stop();
    }
    HydratedCubit<VoipState>::close();
}
