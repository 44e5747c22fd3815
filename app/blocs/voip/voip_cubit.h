#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "blocs/voip/voip_event.h"
#include "blocs/voip/voip_ports.h"
#include "blocs/voip/voip_services.h"
#include "blocs/voip/voip_state.h"
#include "core/hydrated_cubit.h"

class CallAttempt;
class CallEndReconciler;
class VoipPauses;
class ConnectivityWatch;
class RingingStatusMirror;

// The call engine: takes a call from the incoming event through ringing, accept or reject,
// the voice connection and the hang-up. Its five events are handled concurrently (a handler
// waiting for the backend or the gateway does not hold back the next event). Each call that
// rings gets a `CallAttempt` of its own, which owns the accept, the voice and its rebuilds;
// an end or reject ends the attempt, and its work stops at its next step. The engine keeps
// the phase, the one accept or reject that arrived before its call, and the rule that a
// late event of an old call never touches a newer one.
//
// Persisted under "VoipCubit": the stored form is always an empty object and a restore
// always starts idle; `handleVoipSetup` then reconciles the persisted call-screen state.
class VoipCubit : public HydratedCubit<VoipState> {
    Q_OBJECT
public:
    static inline const QString kStorageKey = QStringLiteral("VoipCubit");
    using Millis = std::chrono::milliseconds;
    using Timing = VoipTiming;
    using Services = VoipServices;

    explicit VoipCubit(QObject *parent = nullptr);
    explicit VoipCubit(Services services, QObject *parent = nullptr);
    VoipCubit(Services services, Timing timing, QObject *parent = nullptr);
    ~VoipCubit() override;

    // Queues the event; its handler starts on the next turn of the event loop.
    void add(const VoipEvent &event);

    // Start-up: clears a stale persisted call state and starts mirroring the ringing status.
    QCoro::Task<void> handleVoipSetup();

    // Whether the backend reports the call as over ("Hangup", "Rejected", "Finished").
    // A failed question answers false, so an outage never hides a live call.
    QCoro::Task<bool> isCallFinished(QString uuid);

    // Voice operations of the ongoing call.
    QCoro::Task<void> muteCall(QString uuid, bool muted);
    void toggleSpeaker(const QString &uuid, bool on);
    QCoro::Task<void> reconnectCallFromScratch();
    // The screen-share button (no share exists yet: the collaborator decides).
    QCoro::Task<void> toggleScreenSharing();

    // The backend side of an ending; also tears the media down for a local end (see the
    // end handler for who passes what).
    QCoro::Task<QString> endIncomingCall(QString uuid, bool isLocal, bool notifyBackend, bool awaitBackend = true,
                                         bool tearDownMedia = true);
    QCoro::Task<void> endCallOnBackend(QString uuid);

    // Sign-out: a running call is ended on the backend while the tokens still work, then
    // locally, and the per-call real-time client is dropped.
    QCoro::Task<void> endCallForSignOut();

    // The per-call channel's publications and its lost history.
    QCoro::Task<void> handleCallChannelMessage(QString uuid, QJsonObject message);
    // Asks the backend and ends the call when it is already over. Called when a
    // resubscribe of the per-call channel could not recover the messages it missed.
    QCoro::Task<void> handleCallChannelHistoryLost(QString uuid);

    // The voice's network quality on the call's AudioBridge handle (see VoiceConnection):
    // null without a handle; after `voiceHandleChanged` a watcher measures nothing more.
    relvane::NetworkQualityWatcher *watchVoiceQuality(relvane::RtpStreamDirection direction, Millis interval,
                                                      relvane::NetworkQualityThresholds thresholds);

    // Starts and stops the connectivity watch (the root widget's lifetime).
    QCoro::Task<void> initConnectivity();
    void disposeConnectivity();

    // Deletes the persisted state (the phase in memory stays).
    QCoro::Task<void> clearStorage();

    // Cancels the reconcilers and ends the handlers' pauses, then closes the state holder.
    void close() override;

    // Inspection for the call screens and tests.
    // An end is still finishing (its teardown, then the wait before it reconciles).
    bool isTeardownInFlight() const { return endingCalls_ > 0; }
    // The live call's end has begun.
    bool isCallEndInProgress() const;
    std::optional<QString> pendingAcceptForUuid() const;
    std::optional<QString> pendingRejectForUuid() const;
    bool hasReconcilerFor(const QString &uuid) const;

    std::optional<VoipState> fromJson(const QJsonObject &json) const override;
    QJsonObject toJson(const VoipState &) const override { return {}; }

Q_SIGNALS:
    // A handler failed with an error it did not handle (logged as well).
    void handlerFailed(const QString &what);
    // The voice's handle was attached or released.
    void voiceHandleChanged();

private:
    QCoro::Task<void> dispatch(VoipEvent event);
    QCoro::Task<void> onIncomingCall(AppCallData callData);
    QCoro::Task<void> onAcceptCall();
    QCoro::Task<void> onRejectCall();
    QCoro::Task<void> onCallConnected();
    QCoro::Task<void> onCallEnded(VoipEvents::CallEnded event);

    // Keeps an accept or reject that arrived before its call rang.
    void deferChoice(bool accept);
    void replayDeferredChoice(const QString &uuid);
    // Lets go of the attempt's phase: the call screen's state and the phase go idle
    // unless a newer call already holds them.
    void releasePhase(const std::shared_ptr<CallAttempt> &attempt, bool ended);
    // Releases the call's media, known meanwhile as the release a new call's accept waits for.
    QCoro::Task<void> releaseMediaOf(std::shared_ptr<CallAttempt> attempt);
    QCoro::Task<void> initializeCallEvents(QString uuid);
    QCoro::Task<void> disposeCallEvents(QString uuid);
    QCoro::Task<void> sendReadyForRemoteControl(QString uuid);

    void onVoiceFailed(const QString &reason);
    void onConnectivityChanged(bool hasCallTransport);
    QCoro::Task<void> rebuildAfterFailure(QString reason);
    // Ends the live call as this client's own hang-up, telling the user why.
    void endLocallyWithMessage(const QString &uuid, const QString &messageKey, bool notifyBackend,
                               bool reconcile = true);

    void updateOngoingCall(CallStatus status, const std::optional<AppCallData> &data = std::nullopt);
    void resetCallState();
    std::optional<AppCallData> liveCall() const { return state().callState.liveCall(); }
    std::optional<AppCallData> ongoingCall() const;
    void log(const QString &message) const;
    void logError(const QString &message, const QString &tag) const;

    Services services_;
    Timing timing_;
    // Shared with each call's attempt, whose rebuild pauses as well.
    std::shared_ptr<VoipPauses> pauses_;
    CallEndReconciler *reconciler_ = nullptr;
    ConnectivityWatch *connectivityWatch_ = nullptr;
    RingingStatusMirror *ringingMirror_ = nullptr;

    // The call of the live phase (ringing, connecting, in call) until its end lets go.
    std::shared_ptr<CallAttempt> attempt_;
    std::shared_ptr<CallAttempt> releasing_;  // the last call whose media are still being released
    // An accept or reject that arrived while no call rang, for the call it named.
    struct DeferredChoice {
        QString uuid;
        bool accept = false;
    };
    std::optional<DeferredChoice> deferred_;
    int endingCalls_ = 0;
};
