#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "blocs/voip/voip_ports.h"
#include "relvane/plugin/plugin_kinds.h"
#include "remote_control/text_room/text_room_dispatcher.h"

// The remote-control data channel of a screen share: a TextRoom handle on the call's
// gateway session that answers the gateway's offer, joins the room named by the call with
// the call's PIN, and hands every message to a TextRoomDispatcher. Failures are logged with
// the "[TextRoom]" prefix and never end the call or the share.
class TextRoomTransport : public QObject, public ShareDataChannel {
    Q_OBJECT
public:
    struct Options {
        std::function<QString()> newUuid;            // a version-4 UUID; QUuid's by default
        TextRoomDispatcher::Log log;                 // debugPrint by default
        std::chrono::milliseconds disposeCap{3000};  // the handle's release at teardown
    };

    TextRoomTransport(RemoteControlHandler &handler, RemoteControlGate &gate, QObject *parent = nullptr);
    TextRoomTransport(RemoteControlHandler &handler, RemoteControlGate &gate, Options options,
                      QObject *parent = nullptr);
    ~TextRoomTransport() override;

    QCoro::Task<void> setup(relvane::JanusSession &session, QString callId, QString pin) override;
    QCoro::Task<void> dispose() override;

    bool isActive() const { return handle_ != nullptr; }
    // The username of the running join ("app_" and eight hex digits); empty when none.
    QString username() const;
    const TextRoomDispatcher *dispatcher() const { return dispatcher_.get(); }

Q_SIGNALS:
    // The gateway confirmed the join: the agent's commands can reach us from now.
    void joined();

private:
    void onState(relvane::DataChannelState state);
    void join();
    void log(const QString &line) const;

    RemoteControlHandler &handler_;
    RemoteControlGate &gate_;
    Options options_;
    QPointer<relvane::JanusTextRoomPlugin> handle_;
    std::unique_ptr<TextRoomDispatcher> dispatcher_;
    QString pin_;
    bool joinSent_ = false;
    quint64 generation_ = 0;  // bumped by each setup and dispose
};
