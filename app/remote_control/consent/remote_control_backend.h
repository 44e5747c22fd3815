#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AuthRepository;

// The backend's answers to an agent's remote-control request.
class RemoteControlBackend {
public:
    virtual ~RemoteControlBackend() = default;
    // "/rejectRemoteControl": the call id, and the reason when one is known.
    virtual QCoro::Task<void> reject(QString callId, std::optional<QString> reason) = 0;
    // "/remoteControlAccessGranted"
    virtual QCoro::Task<void> granted(QString callId) = 0;
};

class AuthRepositoryRemoteControlBackend : public RemoteControlBackend {
public:
    explicit AuthRepositoryRemoteControlBackend(AuthRepository &repository) : repository_(repository) {}
    QCoro::Task<void> reject(QString callId, std::optional<QString> reason) override;
    QCoro::Task<void> granted(QString callId) override;

private:
    AuthRepository &repository_;
};
