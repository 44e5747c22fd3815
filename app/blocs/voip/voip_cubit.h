#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "blocs/voip/voip_event.h"
#include "blocs/voip/voip_state.h"
#include "core/hydrated_cubit.h"

// PLACEHOLDER call engine. The calls work replaces this class with the real engine
// (ringtone, dialog, backend accept and end, gateway voice, per-call channel, screen
// share, reconciliation). Until then it is the smallest honest engine: it takes the
// five events, records the phase and the call it was told about, and logs each event.
// It talks to no backend and touches no other state; nothing may rely on it doing more.
//
// Persisted under "VoipCubit" like the real engine: the stored form is always an empty
// object and a restore always starts idle.
class VoipCubit : public HydratedCubit<VoipState> {
    Q_OBJECT
public:
    static inline const QString kStorageKey = QStringLiteral("VoipCubit");

    explicit VoipCubit(QObject *parent = nullptr);

    // Handles the event at once.
    void add(const VoipEvent &event);

    // Deletes the persisted state (the phase in memory stays).
    QCoro::Task<void> clearStorage();

    std::optional<VoipState> fromJson(const QJsonObject &json) const override;
    QJsonObject toJson(const VoipState &) const override { return {}; }

private:
    void onIncomingCall(const VoipEvents::IncomingCall &event);
    void onAcceptCall();
    void onRejectCall();
    void onCallConnected();
    void onCallEnded();
};
