#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

#include "blocs/voip/voip_event.h"
#include "blocs/voip/voip_state.h"
#include "core/hydrated_cubit.h"

class CallCubit;
class ConnectivitySource;
class ConnectivityWatch;
class LoggerRepository;

// PLACEHOLDER call engine. The calls work replaces this class with the real engine
// (ringtone, dialog, backend accept and end, gateway voice, per-call channel, screen
// share, reconciliation). Until then it is the smallest honest engine: it takes the
// five events, records the phase and the call it was told about, and logs each event.
// Beyond that it answers the backend's word on a call (`isCallFinished`) and watches the
// connectivity, which clears the voice-bridge flag on a real change; the rebuild of a
// voice connection that follows belongs to the real engine (there is none to rebuild here).
//
// Persisted under "VoipCubit" like the real engine: the stored form is always an empty
// object and a restore always starts idle.
class VoipCubit : public HydratedCubit<VoipState> {
    Q_OBJECT
public:
    static inline const QString kStorageKey = QStringLiteral("VoipCubit");

    // The backend's call status reply for a call uuid.
    using CallStatusQuery = std::function<QCoro::Task<QJsonObject>(QString uuid)>;

    // What the engine reaches outside itself. Absent parts leave their operation inert.
    struct Services {
        CallStatusQuery callStatus;
        CallCubit *callCubit = nullptr;
        LoggerRepository *logger = nullptr;
        std::shared_ptr<ConnectivitySource> connectivity;
    };

    explicit VoipCubit(QObject *parent = nullptr);
    explicit VoipCubit(Services services, QObject *parent = nullptr);
    ~VoipCubit() override;

    // Handles the event at once.
    void add(const VoipEvent &event);

    // Whether the backend reports the call as over ("Hangup", "Rejected", "Finished").
    // A failed question answers false, so an outage never hides a live call.
    QCoro::Task<bool> isCallFinished(QString uuid);

    // Starts and stops the connectivity watch (the root widget's lifetime).
    QCoro::Task<void> initConectivity();
    void disposeConectivity();

    // Deletes the persisted state (the phase in memory stays).
    QCoro::Task<void> clearStorage();

    std::optional<VoipState> fromJson(const QJsonObject &json) const override;
    QJsonObject toJson(const VoipState &) const override { return {}; }

private:
    void onConnectivityChanged(bool hasCallTransport);
    void onIncomingCall(const VoipEvents::IncomingCall &event);
    void onAcceptCall();
    void onRejectCall();
    void onCallConnected();
    void onCallEnded();

    Services services_;
    ConnectivityWatch *connectivityWatch_ = nullptr;
};
