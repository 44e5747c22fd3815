/*
 * Remembers the one call for which the agent's commands may run and keeps the handler's enabled
 * switch in step with it. openChanged is emitted whenever a call is stored or cleared.
 */
#include "remote_control/remote_control_gate.h"

#include "data/logger/logger_repository.h"
#include "remote_control/remote_control_handler.h"

RemoteControlGate::RemoteControlGate(RemoteControlHandler &handler, QObject *parent)
    : QObject(parent), handler_(handler) {}

// Reopening for the same call does nothing and emits nothing. Opening for a different call
// replaces the stored one without a close. In that case setEnabled(true) finds the handler already
// enabled, and openChanged(true) fires again.
void RemoteControlGate::open(const QString &callId) {
    if (isOpenFor(callId)) {
        return;
    }
    callId_ = callId;
    handler_.setEnabled(true);
    LoggerRepository::instance().info(QStringLiteral("[RemoteControl] granted for call ") + callId);
    Q_EMIT openChanged(true);
}

void RemoteControlGate::close(const QString &why) {
    if (!callId_) {
        return;
    }
    // The call is cleared before the handler is disabled and the signal is emitted, so anything
    // reacting to either already sees isOpen() as false.
    const QString callId = *std::exchange(callId_, std::nullopt);
    handler_.setEnabled(false);
    LoggerRepository::instance().info(QStringLiteral("[RemoteControl] ended for call %1: %2").arg(callId, why));
    Q_EMIT openChanged(false);
}

void RemoteControlGate::closeFor(const QString &callId, const QString &why) {
    if (isOpenFor(callId)) {
        close(why);
    }
}
