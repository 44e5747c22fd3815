#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A command text that is not a remote-control command.
class RemoteControlFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One remote-control command of the agent, as it arrives in a TextRoom message.
struct RemoteControlEvent {
    QString type;  // "tactora"
    qint64 version = 0;
    QString id;
    qint64 timestamp = 0;
    QString action;      // one of remoteControlActions()
    QJsonObject params;  // empty when missing or null

    // Reads the six members; throws RemoteControlFormatError on a missing or mistyped
    // required member ("version", "id", "timestamp") or a "params" that is no object.
    static RemoteControlEvent fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The action as logs name it: a "mouseWheel" that scrolls nothing is how the agent
    // moves the pointer, and is logged as "pointerMove".
    QString logName() const;

    friend bool operator==(const RemoteControlEvent &, const RemoteControlEvent &) = default;
};

// The 33 action names a command may carry, in protocol order.
const QStringList &remoteControlActions();

// The command in `text`, or nothing when it is not one. Never throws, never logs.
std::optional<RemoteControlEvent> parseEvent(const QString &text);
