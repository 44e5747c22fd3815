#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

#include "blocs/call/call_state.h"
#include "core/hydrated_cubit.h"

class AuthRepository;
class LoggerRepository;

// The persisted call-screen state. The call engine changes it through emit(); this
// holder itself only lets the call screen show and accepts the ongoing call.
class CallCubit : public HydratedCubit<CallState> {
    Q_OBJECT
public:
    static inline const QString kStorageKey = QStringLiteral("CallCubit");
    using DeviceIdProvider = std::function<QCoro::Task<QString>()>;

    CallCubit(AuthRepository &authRepository, LoggerRepository &logger, DeviceIdProvider deviceId,
              QObject *parent = nullptr);

    void canShowCallScreen(bool value);
    // Tells the backend that this device takes the ongoing call. False without an ongoing
    // call or when the backend says the call can no longer be accepted; other failures
    // are thrown.
    QCoro::Task<bool> acceptCall();

    // Deletes the persisted state (the state in memory stays).
    QCoro::Task<void> clearStorage();

    std::optional<CallState> fromJson(const QJsonObject &json) const override;
    QJsonObject toJson(const CallState &state) const override { return state.toJson(); }

private:
    AuthRepository &authRepository_;
    LoggerRepository &logger_;
    DeviceIdProvider deviceId_;
};
