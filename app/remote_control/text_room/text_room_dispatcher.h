#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "relvane/webrtc/webrtc_types.h"

class RemoteControlGate;
class RemoteControlHandler;

// Reads the TextRoom's data-channel messages of one call and hands the agent's commands
// to the remote-control handler, in arrival order. A command runs only while the gate is
// open for this call; our own messages, which the gateway echoes back, never run.
// Nothing the agent wrote (a typed text, a key name) is ever logged: lines name the kind
// of message, its sender and the command's action only.
class TextRoomDispatcher {
public:
    using Log = std::function<void(const QString &line)>;

    TextRoomDispatcher(RemoteControlHandler &handler, RemoteControlGate &gate, QString callId, QString username,
                       Log log);

    // One message. Never throws.
    void receive(const relvane::DataChannelMessage &message);
    // The transaction of our join request, so that its answer confirms the join.
    void expectJoinReply(const QString &transaction) { joinTransaction_ = transaction; }

    bool isJoined() const { return joined_; }
    const QString &username() const { return username_; }
    const QString &callId() const { return callId_; }

    // Called when the gateway confirms our join.
    std::function<void()> onJoined;

private:
    void dispatch(const QString &text);
    void handleMessage(const QJsonObject &message);

    RemoteControlHandler &handler_;
    RemoteControlGate &gate_;
    QString callId_;
    QString username_;
    Log log_;
    QString joinTransaction_;
    bool joined_ = false;
};
