/*
 * Implements the call backend port by forwarding each endpoint to the repository, except the
 * accept, which goes to the call state; RejectingRemoteControl declines remote-control requests
 * through the same port.
 */
#include "blocs/voip/auth_repository_call_backend.h"

#include "blocs/call/call_cubit.h"
#include "data/api/auth_repository.h"

AuthRepositoryCallBackend::AuthRepositoryCallBackend(AuthRepository &repository, CallCubit &callCubit)
    : repository_(repository), callCubit_(callCubit) {}

QCoro::Task<bool> AuthRepositoryCallBackend::acceptCall() {
    // Passes the call state's accept result through unchanged.
    co_return co_await callCubit_.acceptCall();
}

QCoro::Task<void> AuthRepositoryCallBackend::endCall(QString callId, QString deviceId) {
    // The ids are taken by value and moved into the repository call, so the caller's strings are
    // not copied a second time.
    co_await repository_.endCall(std::move(callId), std::move(deviceId));
}

QCoro::Task<QJsonObject> AuthRepositoryCallBackend::getCallStatus(QString callId) {
    co_return co_await repository_.getCallStatus(std::move(callId));
}

QCoro::Task<void> AuthRepositoryCallBackend::updateCallStatus(QString callId, CallStatus status) {
    co_await repository_.updateCallStatus(std::move(callId), status);
}

QCoro::Task<void> AuthRepositoryCallBackend::acknowledgeCallPush(QString callId, QString state) {
    co_await repository_.acknowledgeCallPush(std::move(callId), std::move(state));
}

QCoro::Task<void> AuthRepositoryCallBackend::signalClientReadyForRemoteControl(QString callId) {
    co_await repository_.signalClientReadyForRemoteControl(std::move(callId));
}

QCoro::Task<void> AuthRepositoryCallBackend::rejectRemoteControl(QString callId) {
    co_await repository_.rejectRemoteControl(std::move(callId));
}

// Only the call id reaches the backend; the agent name plays no part in declining.
QCoro::Task<void> RejectingRemoteControl::requested(QString callId, QString agentName) {
    Q_UNUSED(agentName);
    co_await backend_.rejectRemoteControl(std::move(callId));
}
