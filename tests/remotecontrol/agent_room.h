#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "gateway_harness.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/transport/janus_transport.h"

// The agent's side of the remote-control room on the real gateway: its own session and
// TextRoom handle, the room created with the call's PIN, and the commands it sends.
class AgentRoom {
public:
    AgentRoom(const relvane::testing::GatewayEnv &env, QString room, QString pin);

    // Creates the room, negotiates the data channel and joins; true once joined.
    bool open();
    // Sends one command text as a room message.
    void send(const QString &commandText);
    // The participants the gateway announced, as "username/display".
    const QStringList &joins() const { return joins_; }

    static QString command(const QString &action, const QVariantMap &params = {});

private:
    relvane::testing::Participant participant_;
    relvane::JanusTextRoomPlugin *handle_ = nullptr;
    QString room_;
    QString pin_;
    bool open_ = false;
    bool joined_ = false;
    QString joinTransaction_;
    QStringList joins_;
};
