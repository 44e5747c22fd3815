#pragma once

#include "blocs/voip/voip_ports.h"

class AuthRepository;
class CallCubit;

// The call endpoints of the backend facade; the accept goes through the call state's own
// accept (it knows the ongoing call and the device).
class AuthRepositoryCallBackend : public CallBackend {
public:
    AuthRepositoryCallBackend(AuthRepository &repository, CallCubit &callCubit);

    QCoro::Task<bool> acceptCall() override;
    QCoro::Task<void> endCall(QString callId, QString deviceId) override;
    QCoro::Task<QJsonObject> getCallStatus(QString callId) override;
    QCoro::Task<void> updateCallStatus(QString callId, CallStatus status) override;
    QCoro::Task<void> acknowledgeCallPush(QString callId, QString state) override;
    QCoro::Task<void> signalClientReadyForRemoteControl(QString callId) override;
    QCoro::Task<void> rejectRemoteControl(QString callId) override;

private:
    AuthRepository &repository_;
    CallCubit &callCubit_;
};

// Remote control until the consent flow exists: every request is declined on the backend,
// and there is never a gate to close.
class RejectingRemoteControl : public RemoteControlControl {
public:
    explicit RejectingRemoteControl(CallBackend &backend) : backend_(backend) {}
    QCoro::Task<void> requested(QString callId, QString agentName) override;
    void canceled(const QString &) override {}
    void stop(const QString &) override {}

private:
    CallBackend &backend_;
};
