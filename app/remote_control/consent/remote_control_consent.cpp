/*
 * Runs an agent's remote-control request through the user's consent. requested finds a window and
 * shows the consent dialog; on agreement, agreed turns screen sharing on, obtainPermission shows
 * the disclosure and waits for input permission, and the backend hears of the grant before the
 * gate opens. Each request is a shared Request whose flags record what it has open: canceled and
 * stop mark it and close those through closeOpen, and the flows read the flag after each wait. The
 * flow coroutines check through a QPointer that the object survives each await.
 */
#include "remote_control/consent/remote_control_consent.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <exception>

#include "remote_control/consent/input_permission.h"
#include "remote_control/consent/remote_control_backend.h"
#include "remote_control/consent/remote_control_prompts.h"
#include "remote_control/remote_control_gate.h"

// One request's place in the flow. The handles of the open dialog and the running wait
// belong to it, so a cancel reaches exactly what this request has open.
struct RemoteControlConsent::Request {
    QString callId;
    bool canceled = false;
    std::optional<QString> stoppedBecause;  // closed by the call's end, not by the agent
    // True only while askConsent is awaited, so closeOpen dismisses the dialog only when one is
    // up; dialogCallId reads it.
    bool dialogOpen = false;
    bool disclosureOpen = false;
    // Points at the PermissionWait on obtainPermission's frame only while its run is awaited;
    // cleared on return and on an exception.
    PermissionWait *wait = nullptr;
};

RemoteControlConsent::RemoteControlConsent(Services services, QObject *parent)
    : RemoteControlConsent(std::move(services), Timing{}, parent) {}

RemoteControlConsent::RemoteControlConsent(Services services, Timing timing, QObject *parent)
    : QObject(parent), services_(std::move(services)), timing_(timing) {
    // Missing log callbacks become a no-op, and errors fall back to the info log, so later calls
    // need no null checks.
    if (!services_.info) {
        services_.info = [](const QString &) {};
    }
    if (!services_.error) {
        services_.error = services_.info;
    }
}

RemoteControlConsent::~RemoteControlConsent() = default;

std::optional<QString> RemoteControlConsent::dialogCallId() const {
    if (current_ && current_->dialogOpen) {
        return current_->callId;
    }
    return std::nullopt;
}

std::optional<QString> RemoteControlConsent::waitCallId() const {
    if (current_ && current_->wait != nullptr) {
        return current_->callId;
    }
    return std::nullopt;
}

// Suspends until the single-shot timer fires; the timer lives on the coroutine frame.
QCoro::Task<void> RemoteControlConsent::pause(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

QCoro::Task<void> RemoteControlConsent::reject(QString callId, std::optional<QString> reason, QString failureLine) {
    // A failed rejection is logged with failureLine and swallowed, so callers go on ending the
    // request.
    try {
        co_await services_.backend->reject(callId, reason);
    } catch (const std::exception &e) {
        services_.error(failureLine + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void RemoteControlConsent::end(const std::shared_ptr<Request> &request) {
    // A newer request may have replaced current_; this request's end then leaves the newer one's
    // handles alone.
    if (current_ == request) {
        current_.reset();
    }
}

bool RemoteControlConsent::liveAndSharing(const QString &callId) const {
    // An unset ongoingCall port counts as no call; true only for the same call uuid with an active
    // share.
    const std::optional<AppCallData> call = services_.ongoingCall ? services_.ongoingCall() : std::nullopt;
    return call && call->uuid == callId && call->isScreenSharing;
}

QCoro::Task<void> RemoteControlConsent::requested(QString callId, QString agentName) {
    QPointer<RemoteControlConsent> self(this);
    auto request = std::make_shared<Request>();
    request->callId = callId;
    current_ = request;  // a second request replaces the first one's handles

    // A window to ask in.
    RemoteControlPrompts *prompts = nullptr;
    // Up to windowAttempts tries, pausing windowRetry after each failed one including the last:
    // with n attempts a missing window costs n pauses before the auto-reject.
    for (int attempt = 0; attempt < timing_.windowAttempts; ++attempt) {
        prompts = services_.prompts ? services_.prompts() : nullptr;
        if (prompts != nullptr && prompts->hasWindow()) {
            break;
        }
        prompts = nullptr;
        co_await pause(timing_.windowRetry);
        if (!self) {
            co_return;
        }
    }
    // A cancel during the retries ends the request without any reply, even when no window was
    // found.
    if (request->canceled) {
        end(request);
        co_return;
    }
    if (prompts == nullptr) {
        services_.error(
            QStringLiteral("No navigator context available for remote control dialog after retrying — "
                           "auto-rejecting so the agent gets feedback"));
        // The agent gets a reason here, unlike the user's refusal below, which is sent without
        // one.
        co_await reject(callId, QStringLiteral("client_ui_unavailable"),
                        QStringLiteral("Failed to reject after navigator missing"));
        if (self) {
            end(request);
        }
        co_return;
    }

    // One turn of the event loop first, so that a window that just appeared has laid itself out.
    co_await pause(std::chrono::milliseconds(0));
    if (!self) {
        co_return;
    }
    if (request->canceled) {
        end(request);
        co_return;
    }
    // The flag brackets the dialog so a cancel meanwhile can dismiss it; the dismissed dialog's
    // answer is then ignored.
    request->dialogOpen = true;
    const bool answer = co_await prompts->askConsent(agentName);
    if (!self) {
        co_return;
    }
    request->dialogOpen = false;
    // A cancel or stop closed the dialog, so no rejection is sent; stoppedBecause tells the two
    // apart in the log.
    if (request->canceled) {
        if (request->stoppedBecause) {
            services_.info(QStringLiteral("Remote-control dialog for %1 closed because %2; not sending "
                                          "rejectRemoteControl")
                               .arg(callId, *request->stoppedBecause));
        } else {
            services_.info(QStringLiteral("Remote-control dialog for %1 closed by agent cancel; not sending "
                                          "rejectRemoteControl (agent already canceled)")
                               .arg(callId));
        }
        end(request);
        co_return;
    }
    if (!answer) {
        co_await reject(callId, std::nullopt, QStringLiteral("Failed to send rejectRemoteControl"));
        if (self) {
            end(request);
        }
        co_return;
    }
    co_await agreed(request);
    if (self) {
        end(request);
    }
}

// The user agreed: share, disclose, permission, grant. Any failure rejects without a reason.
QCoro::Task<void> RemoteControlConsent::agreed(std::shared_ptr<Request> request) {
    QPointer<RemoteControlConsent> self(this);
    const QString callId = request->callId;
    std::optional<QString> failure;
    try {
        const std::optional<AppCallData> call = services_.ongoingCall ? services_.ongoingCall() : std::nullopt;
        // Sharing is toggled only when it is off for this same call and a toggle port exists;
        // otherwise the check below decides.
        if (call && call->uuid == callId && !call->isScreenSharing && services_.toggleScreenSharing) {
            co_await services_.toggleScreenSharing();
            if (!self) {
                co_return;
            }
        }
        if (request->canceled) {
            co_return;
        }
        // Reached when the toggle did not start sharing or the ongoing call is no longer this one.
        if (!liveAndSharing(callId)) {
            services_.info(QStringLiteral("Screen share permission denied, rejecting remote control"));
            co_await reject(callId, QStringLiteral("screen_share_permission_denied"),
                            QStringLiteral("Failed to send rejectRemoteControl"));
            co_return;
        }
        const bool permitted = co_await obtainPermission(request);
        if (!self || request->canceled) {
            co_return;
        }
        if (!permitted) {
            co_return;  // obtainPermission said why and rejected
        }
        // The share may have stopped, or the call ended, while the user read or waited.
        if (!liveAndSharing(callId)) {
            services_.info(QStringLiteral("The call or its screen share ended before remote control was granted"));
            co_await reject(callId, std::nullopt, QStringLiteral("Failed to send rejectRemoteControl"));
            co_return;
        }
        co_await services_.backend->granted(callId);
        if (!self) {
            co_return;
        }
        // The grant was sent, but the gate opens only if nothing ended meanwhile.
        if (request->canceled || !liveAndSharing(callId)) {
            services_.info(QStringLiteral("Remote control for %1 ended before the grant was confirmed").arg(callId));
            co_return;
        }
        services_.gate->open(callId);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure || !self) {
        co_return;
    }
    services_.gate->closeFor(callId, QStringLiteral("the grant failed"));
    services_.error(QStringLiteral("Remote control setup failed: ") + *failure);
    co_await reject(callId, std::nullopt, QStringLiteral("Failed to send rejectRemoteControl after error"));
}

// True when the permission is there; otherwise the request has been rejected (or the
// agent cancelled) and the flow ends.
QCoro::Task<bool> RemoteControlConsent::obtainPermission(std::shared_ptr<Request> request) {
    QPointer<RemoteControlConsent> self(this);
    const QString callId = request->callId;
    InputPermission &permission = *services_.permission;
    // An exception here reaches agreed's catch.
    const bool granted = co_await permission.isGranted();
    if (!self) {
        co_return false;
    }
    if (granted) {
        co_return true;
    }
    RemoteControlPrompts *prompts = services_.prompts ? services_.prompts() : nullptr;
    if (prompts == nullptr || !prompts->hasWindow()) {
        services_.error(QStringLiteral("No context for accessibility disclosure"));
        co_await reject(callId, std::nullopt, QStringLiteral("Failed to send rejectRemoteControl"));
        co_return false;
    }
    request->disclosureOpen = true;
    const bool accepted = co_await prompts->showDisclosure();
    if (!self) {
        co_return false;
    }
    request->disclosureOpen = false;
    if (request->canceled) {
        co_return false;
    }
    if (!accepted) {
        services_.info(QStringLiteral("User declined accessibility disclosure, rejecting remote control"));
        co_await reject(callId, std::nullopt, QStringLiteral("Failed to send rejectRemoteControl"));
        co_return false;
    }
    co_await permission.request();
    if (!self) {
        co_return false;
    }
    // Checked after request, so the permission request still runs before the refusal.
    if (!permission.canBeGranted()) {
        // Wayland, or no X display: nothing can change while we wait.
        services_.info(QStringLiteral("Synthetic input is unavailable in this session, rejecting remote control"));
        if (RemoteControlPrompts *current = services_.prompts ? services_.prompts() : nullptr) {
            current->tell(QStringLiteral("remoteControlNeedsX11Session"));
        }
        co_await reject(callId, std::nullopt, QStringLiteral("Failed to send rejectRemoteControl"));
        co_return false;
    }
    // The wait lives on this coroutine's frame; request->wait is cleared on both the normal and
    // the exception path, so closeOpen never reaches a destroyed wait.
    PermissionWait wait(permission, timing_.permission, services_.info);
    request->wait = &wait;
    bool waited = false;
    try {
        waited = co_await wait.run();
    } catch (...) {
        request->wait = nullptr;
        throw;
    }
    request->wait = nullptr;
    if (!self) {
        co_return false;
    }
    // An aborted wait comes here too: closeOpen reset canceled, so a cancel during the wait still
    // sends a rejection without a reason.
    if (!waited) {
        services_.info(QStringLiteral("Accessibility permission denied, rejecting remote control"));
        co_await reject(callId, std::nullopt, QStringLiteral("Failed to send rejectRemoteControl"));
        co_return false;
    }
    co_return true;
}

void RemoteControlConsent::canceled(const QString &callId) {
    // The gate is closed for the call even when no matching request is current.
    if (services_.gate != nullptr) {
        services_.gate->closeFor(callId, QStringLiteral("the agent cancelled"));
    }
    if (current_ && current_->callId == callId) {
        closeOpen(current_);
    }
}

// Closes what the request has open; its flow ends without a reply, except for an
// aborted permission wait, which still tells the backend.
void RemoteControlConsent::closeOpen(std::shared_ptr<Request> request) {
    // canceled is set before the dismissals so the flows see it when their dialogs return.
    request->canceled = true;
    RemoteControlPrompts *prompts = services_.prompts ? services_.prompts() : nullptr;
    if (request->dialogOpen && prompts != nullptr) {
        prompts->dismissConsent();
    }
    if (request->disclosureOpen && prompts != nullptr) {
        prompts->dismissDisclosure();
    }
    if (request->wait != nullptr) {
        request->canceled = false;  // an aborted wait still tells the backend, without a reason
        // abort resolves the wait with false, so obtainPermission's !waited branch rejects.
        request->wait->abort();
    }
}

void RemoteControlConsent::stop(const QString &why) {
    if (services_.gate != nullptr) {
        // The gate closes whatever call it is for, and the current request is marked with the
        // reason so its log names it.
        services_.gate->close(why);
    }
    if (current_) {
        current_->stoppedBecause = why;
        closeOpen(current_);
    }
}
