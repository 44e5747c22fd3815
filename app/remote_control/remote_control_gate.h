#pragma once

#include <QObject>
#include <QString>

#include <optional>

class RemoteControlHandler;

// Whether the agent's commands may run, and for which call. It opens only when the
// backend has taken the user's grant for the live call, and closes on the agent's cancel,
// the end of the share, the hang-up and sign-out; closing drops the commands still waiting.
// The handler's own switch follows it, so the handler never runs a command while it is shut.
class RemoteControlGate : public QObject {
    Q_OBJECT
public:
    explicit RemoteControlGate(RemoteControlHandler &handler, QObject *parent = nullptr);

    void open(const QString &callId);
    // Logs `why` (never anything the agent sent); does nothing when already closed.
    void close(const QString &why);
    // Closes only when the gate is open for `callId`.
    void closeFor(const QString &callId, const QString &why);

    bool isOpenFor(const QString &callId) const { return callId_ && *callId_ == callId; }
    bool isOpen() const { return callId_.has_value(); }

Q_SIGNALS:
    void openChanged(bool open);

private:
    RemoteControlHandler &handler_;
    std::optional<QString> callId_;
};
