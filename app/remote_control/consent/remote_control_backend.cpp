/*
 * Forwards the consent flow's two backend answers, a refusal with an optional reason and a grant,
 * to the matching auth repository calls; exceptions reach the caller.
 */
#include "remote_control/consent/remote_control_backend.h"

#include "data/api/auth_repository.h"

QCoro::Task<void> AuthRepositoryRemoteControlBackend::reject(QString callId, std::optional<QString> reason) {
    co_await repository_.rejectRemoteControl(std::move(callId), std::move(reason));
}

QCoro::Task<void> AuthRepositoryRemoteControlBackend::granted(QString callId) {
    co_await repository_.remoteControlAccessGranted(std::move(callId));
}
