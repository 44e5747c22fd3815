#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "blocs/voip/voip_ports.h"
#include "models/call/app_call_data.h"
#include "remote_control/consent/permission_wait.h"

class InputPermission;
class RemoteControlBackend;
class RemoteControlGate;
class RemoteControlPrompts;

// The user's consent to an agent's remote-control request, step by step: a window to ask
// in, the consent dialog, the screen share, the disclosure page, the input permission and
// its wait, then the grant that opens the command gate. Every refusal tells the backend,
// with its reason where one is known; the agent's own cancel closes what is open without
// a reply.
class RemoteControlConsent : public QObject, public RemoteControlControl {
    Q_OBJECT
public:
    struct Services {
        RemoteControlBackend *backend = nullptr;
        RemoteControlGate *gate = nullptr;
        InputPermission *permission = nullptr;
        std::function<RemoteControlPrompts *()> prompts;
        std::function<std::optional<AppCallData>()> ongoingCall;
        std::function<QCoro::Task<void>()> toggleScreenSharing;
        std::function<void(const QString &)> info;
        std::function<void(const QString &)> error;
    };
    struct Timing {
        int windowAttempts = 30;
        std::chrono::milliseconds windowRetry{100};
        PermissionWait::Timing permission;
    };

    explicit RemoteControlConsent(Services services, QObject *parent = nullptr);
    RemoteControlConsent(Services services, Timing timing, QObject *parent = nullptr);
    ~RemoteControlConsent() override;

    QCoro::Task<void> requested(QString callId, QString agentName) override;
    void canceled(const QString &callId) override;
    void stop(const QString &why) override;

    // Inspection for tests: the call whose dialog or permission wait is open.
    std::optional<QString> dialogCallId() const;
    std::optional<QString> waitCallId() const;

private:
    struct Request;

    QCoro::Task<void> agreed(std::shared_ptr<Request> request);
    QCoro::Task<bool> obtainPermission(std::shared_ptr<Request> request);
    QCoro::Task<void> reject(QString callId, std::optional<QString> reason, QString failureLine);
    QCoro::Task<void> pause(std::chrono::milliseconds duration);
    void end(const std::shared_ptr<Request> &request);
    void closeOpen(std::shared_ptr<Request> request);  // a copy: closing may reset current_
    bool liveAndSharing(const QString &callId) const;

    Services services_;
    Timing timing_;
    std::shared_ptr<Request> current_;  // the request being asked; a newer one replaces it
};
