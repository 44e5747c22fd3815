// The call engine's endings: the end handler, the backend end, the media teardown, the
// sign-out, and the per-call channel's statuses.

#include "blocs/call/call_cubit.h"
#include "blocs/voip/call_attempt.h"
#include "blocs/voip/call_end_reconciler.h"
#include "blocs/voip/voip_cubit.h"
#include "blocs/voip/voip_pauses.h"
#include "core/detached.h"
#include "core/time_cap.h"
#include "models/call/get_call_status.h"

QCoro::Task<void> VoipCubit::onCallEnded(VoipEvents::CallEnded event) {
    const VoipCallState phase = state().callState;
    log(QStringLiteral("_onCallEnded callState=") + phase.toString());
    // Runs before any guard below, so the deferred state is cleared even when this ending is then
    // ignored.
    if (pendingAcceptForUuid()) {
        deferred_.reset();
    }
    const std::optional<AppCallData> live = phase.liveCall();
    // An ending that names a call only applies to the live call. For example, callId "B" while the
    // live call is "A" is dropped here. An ending with no callId, such as the sign-out's, always
    // passes this check.
    if (event.callId && live && live->uuid != *event.callId) {
        log(QStringLiteral("Call ended ignored: it names ") + *event.callId + QStringLiteral(", the live call is ") +
            live->uuid);
        co_return;
    }
    const std::shared_ptr<CallAttempt> attempt = attempt_;
    // end() below marks the attempt before the first suspension. A second ending for the same call
    // that arrives while this handler waits therefore stops here, instead of tearing the call down
    // twice.
    if (attempt && attempt->isEnded()) {
        log(QStringLiteral("_onCallEnded: teardown already in flight, ignoring duplicate"));
        co_return;
    }
    // Teardown needs both a live call and an attempt for that same uuid. A live call without an
    // attempt, or with a stale one, is left alone.
    if (!live || !attempt || attempt->uuid() != live->uuid) {
        log(QStringLiteral("Call ended ignored: no active call"));
        co_return;
    }
    // Every co_await below may resume after the engine was destroyed. The QPointer goes null then,
    // and each check returns without touching members.
    QPointer<VoipCubit> self(this);
    const QString uuid = attempt->uuid();
    attempt->end();
    // Counts this teardown as in flight until the handler completes normally. An engine destroyed
    // mid-teardown leaves the counter as it is.
    ++endingCalls_;
    // This client's own hang-up shows as "hanging up" (and freezes the call timer) at once.
    if (event.notifyBackend) {
        const std::optional<AppCallData> ongoing = ongoingCall();
        if (ongoing && ongoing->uuid == uuid) {
            updateOngoingCall(CallStatus::disconnecting);
        }
    }
    // Nothing the agent sends may act on this machine once the hang-up began.
    if (services_.remoteControl != nullptr) {
        services_.remoteControl->stop(event.notifyBackend ? QStringLiteral("this client ended the call")
                                                          : QStringLiteral("the call ended"));
    }
    // A call ended while it rings stops ringing now, and its dialog closes.
    if (services_.alert != nullptr) {
        services_.alert->dismiss();
    }

    log(QStringLiteral("endIncomingCall from _onCallEnded: ") + uuid);
    try {
        // The backend end is not awaited (it runs detached), and media teardown is off because the
        // media are released below in a fixed order. A failure here is only logged, so the phase,
        // the channel and reconciliation still proceed.
        co_await endIncomingCall(uuid, event.isLocal, event.notifyBackend, false, false);
    } catch (const std::exception &e) {
        if (self) {
            logError(QStringLiteral("endIncomingCall failed during _onCallEnded (continuing teardown): ") +
                         QString::fromUtf8(e.what()),
                     QStringLiteral("_onCallEnded"));
        }
    }
    if (!self) {
        co_return;
    }
    // The media go before the phase does, so that a call ringing next never finds this
    // call's voice still open.
    if (attempt_ == attempt) {
        log(QStringLiteral("Call ended: updating VoIP cubit and notifying backend"));
        co_await releaseMediaOf(attempt);
        if (!self) {
            co_return;
        }
    } else {
        log(QStringLiteral("_onCallEnded: skipping shared media teardown for ") + uuid +
            QStringLiteral("; a newer call is active."));
    }
    releasePhase(attempt, true);
    // The per-call channel is closed only after the phase was released. A failed close is logged
    // inside and does not stop the handler.
    co_await disposeCallEvents(uuid);
    if (!self) {
        co_return;
    }
    // reconcile is off when another device took the call. pause() returns false when the engine's
    // waits were closed, and then nothing is scheduled.
    if (event.reconcile && reconciler_ != nullptr) {
        // The background "/endCall" is given time to be recorded before the first question.
        // A close during the wait cancels the reconciliation with the other reconcilers.
        const bool waited = co_await pauses_->pause(timing_.reconcileDelay);
        if (!self) {
            co_return;
        }
        if (waited) {
            reconciler_->schedule(uuid);
        }
    }
    --endingCalls_;
    log(QStringLiteral("Call ended → idle"));
}

// The user is told before the ending is added, even if onCallEnded later ignores it as a duplicate
// or as naming a stale call.
void VoipCubit::endLocallyWithMessage(const QString &uuid, const QString &messageKey, bool notifyBackend,
                                      bool reconcile) {
    if (services_.tellUser) {
        services_.tellUser(messageKey);
    }
    add(VoipEvents::CallEnded{true, notifyBackend, uuid, reconcile});
}

// Always completes with the uuid it was given. The backend is told first, either awaited or
// detached. A remote ending (isLocal false) stops there. A local one then optionally releases
// media and marks the ongoing call ended.
QCoro::Task<QString> VoipCubit::endIncomingCall(QString uuid, bool isLocal, bool notifyBackend, bool awaitBackend,
                                                bool tearDownMedia) {
    QPointer<VoipCubit> self(this);
    if (notifyBackend) {
        if (awaitBackend) {
            co_await endCallOnBackend(uuid);
        } else {
            // The detached task gets the QPointer and uuid by value, so it can outlive this frame.
            // It checks the pointer before logging, because the engine may be gone by the time
            // endCall fails.
            Detached::run(
                [](QPointer<VoipCubit> owner, QString callId) -> QCoro::Task<void> {
                    try {
                        co_await owner->endCallOnBackend(callId);
                    } catch (const std::exception &e) {
                        if (owner) {
                            owner->log(QStringLiteral("endCallOnBackend (background) failed: ") +
                                       QString::fromUtf8(e.what()) + QStringLiteral("; reconciler will retry"));
                        }
                    }
                }(self, uuid),
                QStringLiteral("[VoipCubit] endCall"));
        }
        // Only an awaited backend call can suspend here, but the check is harmless on the detached
        // path.
        if (!self) {
            co_return uuid;
        }
    }
    if (!isLocal) {
        co_return uuid;
    }
    const std::optional<AppCallData> ongoing = ongoingCall();
    // When a newer call is ongoing, its status and media are left untouched. When no call is
    // ongoing at all, teardown still proceeds.
    if (ongoing && ongoing->uuid != uuid) {
        log(QStringLiteral("endIncomingCall: skipping shared teardown for stale uuid=") + uuid +
            QStringLiteral("; current=") + ongoing->uuid);
        co_return uuid;
    }
    if (tearDownMedia) {
        // The current attempt releases its own media when it matches the uuid. Otherwise the
        // shared voice and the screen share are disposed directly.
        if (const std::shared_ptr<CallAttempt> attempt = attempt_; attempt && attempt->uuid() == uuid) {
            co_await releaseMediaOf(attempt);
        } else {
            co_await CallAttempt::disposeVoice(services_);
            if (self && services_.screenShare != nullptr) {
                co_await services_.screenShare->dispose();
            }
        }
        if (!self) {
            co_return uuid;
        }
    }
    updateOngoingCall(CallStatus::ended);
    co_return uuid;
}

// Without a backend this does nothing. Without a device-id provider, "/endCall" is sent with an
// empty device id.
QCoro::Task<void> VoipCubit::endCallOnBackend(QString uuid) {
    CallBackend *backend = services_.backend;
    if (backend == nullptr) {
        co_return;
    }
    QString device;
    if (services_.deviceId) {
        device = co_await services_.deviceId();  // not inside ?: (see call_attempt.cpp)
    }
    co_await backend->endCall(uuid, device);
}

QCoro::Task<void> VoipCubit::initializeCallEvents(QString uuid) {
    QPointer<VoipCubit> self(this);
    // Nothing is opened when there is no channel, or when a login check exists and reports signed
    // out. An open failure is swallowed, so the call goes on without status messages.
    if (services_.channel == nullptr || (services_.isLoggedIn && !services_.isLoggedIn())) {
        co_return;
    }
    try {
        co_await services_.channel->open(uuid);
    } catch (const std::exception &e) {
        if (self) {
            log(QStringLiteral("initializeCallEvents failed (ignored): ") + QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<void> VoipCubit::disposeCallEvents(QString uuid) {
    QPointer<VoipCubit> self(this);
    if (services_.channel == nullptr) {
        co_return;
    }
    try {
        co_await services_.channel->close(uuid);
    } catch (const std::exception &e) {
        if (self) {
            log(QStringLiteral("disposeCallEvents failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

// Both steps are bounded by signOutEndCap. The backend end comes first, and a timeout or a thrown
// error is only logged. Then the local teardown is dispatched and awaited, and the real-time
// client is dropped last.
QCoro::Task<void> VoipCubit::endCallForSignOut() {
    QPointer<VoipCubit> self(this);
    const std::optional<AppCallData> live = liveCall();
    if (live && services_.backend != nullptr) {
        try {
            const bool ended = co_await TimeCap::within(endCallOnBackend(live->uuid), timing_.signOutEndCap);
            if (self && !ended) {
                log(QStringLiteral("sign-out: /endCall did not answer in time for ") + live->uuid);
            }
        } catch (const std::exception &e) {
            if (self) {
                log(QStringLiteral("sign-out: /endCall failed for ") + live->uuid + QStringLiteral(": ") +
                    QString::fromUtf8(e.what()));
            }
        }
        if (!self) {
            co_return;
        }
    }
    // Ended on the backend already; the next user's session must not poll this call. The
    // teardown is awaited (bounded), so nothing of this call outlives the sign-out.
    const VoipEvent ended = VoipEvents::CallEnded{state().isLocal(), false, std::nullopt, false};
    // The event has no callId, so it passes onCallEnded's name check whatever call is live.
    // notifyBackend is false because "/endCall" was already tried. Reconciliation is off.
    co_await TimeCap::within(dispatch(ended), timing_.signOutEndCap);
    if (!self) {
        co_return;
    }
    // Dropped after the teardown, so disposeCallEvents could still close this call's channel
    // first.
    if (services_.channel != nullptr) {
        services_.channel->reset();
    }
}

// ---- the per-call channel -------------------------------------------------------------

QCoro::Task<void> VoipCubit::handleCallChannelMessage(QString channelUuid, QJsonObject message) {
    QPointer<VoipCubit> self(this);
    // A missing status becomes an empty string and matches no branch below.
    const QString status = message.value(QStringLiteral("status")).toVariant().toString();
    const QJsonValue idValue = message.value(QStringLiteral("callId"));
    // An absent or null callId becomes nullopt, and the guard below rejects the message.
    const std::optional<QString> callId =
        idValue.isUndefined() || idValue.isNull() ? std::nullopt : std::optional(idValue.toVariant().toString());
    const std::optional<AppCallData> ongoing = ongoingCall();
    log(QStringLiteral("Centrifuge call_status received on chat:call:") + channelUuid + QStringLiteral(": status=") +
        status + QStringLiteral(" callId=") + callId.value_or(QStringLiteral("null")) +
        QStringLiteral(" ongoingUuid=") + (ongoing ? ongoing->uuid : QStringLiteral("null")) +
        QStringLiteral(" ongoingStatus=") + (ongoing ? callStatusName(ongoing->callStatus) : QStringLiteral("null")));
    const VoipCallState &phase = state().callState;
    const bool ringingThis =
        callId && phase.phase() == VoipCallState::Phase::ringing && phase.call() && phase.call()->uuid == *callId;
    // A message is accepted only for the ongoing call or the call ringing in the VoIP phase. For
    // example, callId "A" with ongoing "B" but phase ringing "A" is taken, while callId "A" with
    // ongoing "B" and no ringing is rejected.
    const bool taken = callId && ((ongoing && ongoing->uuid == *callId) || ringingThis);
    if (!taken) {
        log(QStringLiteral("Centrifuge guard rejected event (ongoing=") +
            (ongoing ? QStringLiteral("set") : QStringLiteral("null")) + QStringLiteral(", callIdStr=") +
            callId.value_or(QStringLiteral("null")) + QStringLiteral(", voipRinging=") +
            (phase.phase() == VoipCallState::Phase::ringing ? QStringLiteral("true") : QStringLiteral("false")) + u')');
        co_return;
    }
    const QString uuid = *callId;
    if (status == u"Accepted") {
        // An "Accepted" message matters only while this client still rings. After it has
        // connected, the acceptance is its own.
        const bool ringing = (ongoing && ongoing->callStatus == CallStatus::ringing) || ringingThis;
        if (!ringing) {
            co_return;
        }
        QString myDevice;
        if (services_.deviceId) {
            myDevice = co_await services_.deviceId();
        }
        if (!self) {
            co_return;
        }
        const QJsonValue byValue = message.value(QStringLiteral("acceptedByDeviceId"));
        const QString by = byValue.isUndefined() || byValue.isNull() ? QString() : byValue.toVariant().toString();
        // A null acceptedByDeviceId compares equal to an empty device id here, so such a message
        // is treated as this device's own.
        if (by == myDevice) {
            log(QStringLiteral("Centrifuge Accepted event is from this device, ignoring"));
            co_return;
        }
        log(QStringLiteral("ending incoming call as it was accepted elsewhere (device: ") + by + u')');
        // Reconcile is off: another device holds the call, and a forced "/endCall" would end it
        // there.
        add(VoipEvents::CallEnded{state().isLocal(), false, uuid, false});
    } else if (status == u"requestRemoteControl") {
        const QJsonValue agentValue = message.value(QStringLiteral("agentName"));
        QString agent = agentValue.isUndefined() || agentValue.isNull() ? QString() : agentValue.toVariant().toString();
        // An absent or null agentName falls back to the translated default. Without a translator,
        // the key itself is used.
        if (agent.isNull()) {
            agent = services_.translate ? services_.translate(QStringLiteral("supportAgentDefault"))
                                        : QStringLiteral("supportAgentDefault");
        }
        log(QStringLiteral("requestRemoteControl received from ") + agent + QStringLiteral(" for ") + uuid +
            QStringLiteral("; opening consent dialog"));
        if (services_.remoteControl != nullptr) {
            // Run detached because the consent dialog waits for the user. The channel handler
            // returns at once.
            Detached::run(services_.remoteControl->requested(uuid, agent), QStringLiteral("remote control dialog"));
        }
    } else if (status == u"remoteControlCanceled") {
        log(QStringLiteral("remoteControlCanceled received for ") + uuid);
        if (services_.remoteControl != nullptr) {
            services_.remoteControl->canceled(uuid);
        }
    } else if (status == u"Hangup" || status == u"Rejected" || status == u"Finished" || status == u"Not Answer") {
        // A final status ends the call only while the ongoing call is in an active status. A call
        // known only from the ringing phase, with no ongoing record, is not ended by this branch.
        const bool active =
            ongoing &&
            (ongoing->callStatus == CallStatus::ringing || ongoing->callStatus == CallStatus::connecting ||
             ongoing->callStatus == CallStatus::connected || ongoing->callStatus == CallStatus::disconnecting);
        if (active) {
            log(QStringLiteral("Centrifuge call finished (") + status +
                QStringLiteral(") for active call; ending locally"));
            add(VoipEvents::CallEnded{false, false, uuid, true});
        }
    }
}

// Acts only for the live call. The backend's status replaces the messages that may have been
// missed. Errors and an unparsable record leave the call as it is. A final status ends it locally,
// with the backend not notified and reconciliation on.
QCoro::Task<void> VoipCubit::handleCallChannelHistoryLost(QString uuid) {
    QPointer<VoipCubit> self(this);
    const std::optional<AppCallData> live = liveCall();
    if (!live || live->uuid != uuid || services_.backend == nullptr) {
        co_return;
    }
    log(QStringLiteral("call channel history lost for ") + uuid + QStringLiteral("; asking the backend"));
    std::optional<GetCallStatus> status;
    try {
        status = GetCallStatus::fromJson(co_await services_.backend->getCallStatus(uuid));
    } catch (const std::exception &e) {
        if (self) {
            log(QStringLiteral("call channel history check failed for ") + uuid + QStringLiteral(": ") +
                QString::fromUtf8(e.what()));
        }
        co_return;
    }
    if (!self || !status) {
        co_return;
    }
    if (status->isFinal()) {
        log(QStringLiteral("call ") + uuid + QStringLiteral(" ended on the backend (") +
            status->callStatus.value_or(QString()) + QStringLiteral(") while the channel was away; ending locally"));
        add(VoipEvents::CallEnded{false, false, uuid, true});
    }
}
