/*
 * Declares the concrete plugin handle types. Each one fixes its PluginKind in kKind and forwards
 * the rest of its constructor to JanusPlugin. AudioBridge, VideoRoom and TextRoom add coroutine
 * requests, and four more kinds are generated by a local macro that adds nothing beyond the
 * constructor. JanusRequestError is what those requests throw when the gateway gives no answer.
 */
#pragma once

#include <QJsonValue>

#include "relvane/plugin/janus_plugin.h"

namespace relvane {

// The gateway refused or could not answer a plugin request.
class JanusRequestError : public std::runtime_error {
public:
    // The QString is converted with toStdString, so what() returns UTF-8 text.
    explicit JanusRequestError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class JanusAudioBridgePlugin final : public JanusPlugin {
    Q_OBJECT
public:
    static constexpr PluginKind kKind = PluginKind::AudioBridge;
    JanusAudioBridgePlugin(JanusClient *context, JanusSession *session, JanusTransport *transport,
                           QObject *parent = nullptr)
        : JanusPlugin(context, kKind, session, transport, parent) {}

    // {"request":"join","room","group":"client","pin","display"}. The room's answer arrives
    // on typedEvents ("joined" or an error).
    QCoro::Task<void> joinRoom(QJsonValue room, std::optional<QString> display, std::optional<QString> pin);
    // {"request":"configure","muted"} with the given offer, or a new one (receiving audio).
    QCoro::Task<void> configure(std::optional<SessionDescription> offer = std::nullopt,
                                std::optional<bool> muted = std::nullopt);
};

class JanusVideoRoomPlugin final : public JanusPlugin {
    Q_OBJECT
public:
    static constexpr PluginKind kKind = PluginKind::VideoRoom;
    JanusVideoRoomPlugin(JanusClient *context, JanusSession *session, JanusTransport *transport,
                         QObject *parent = nullptr)
        : JanusPlugin(context, kKind, session, transport, parent) {}

    // {"request":"join","ptype":"publisher","room","pin","display"}; throws only when there is no
    // reply or on a gateway error, leaving the join result to typedEvents.
    QCoro::Task<void> joinPublisher(QJsonValue room, std::optional<QString> display, std::optional<QString> pin);
    // Sends a body that has only {"request":"configure"}, with the caller's jsep attached.
    QCoro::Task<void> configure(SessionDescription jsep);
    // Releases the local media, then leaves the room.
    QCoro::Task<void> hangup(bool disposeStream = true) override;
};

class JanusTextRoomPlugin final : public JanusPlugin {
    Q_OBJECT
public:
    static constexpr PluginKind kKind = PluginKind::TextRoom;
    JanusTextRoomPlugin(JanusClient *context, JanusSession *session, JanusTransport *transport,
                        QObject *parent = nullptr)
        : JanusPlugin(context, kKind, session, transport, parent) {}

    // Asks for the gateway's offer; every offer that follows is answered (data channel
    // "JanusDataChannel", answer, "ack").
    QCoro::Task<void> setup();

private:
    // Answers one gateway offer; it logs failures rather than throwing them.
    QCoro::Task<void> answerOffer(SessionDescription offer);
    // Set on the first setup call and never cleared.
    bool listening_ = false;
};

// Generates a handle class for kinds that need only a constructor. The macro is undefined right
// after use.
#define RELVANE_PLAIN_PLUGIN(Name, Kind)                                                                        \
    class Name final : public JanusPlugin {                                                                     \
        Q_OBJECT                                                                                                \
    public:                                                                                                     \
        static constexpr PluginKind kKind = PluginKind::Kind;                                                   \
        Name(JanusClient *context, JanusSession *session, JanusTransport *transport, QObject *parent = nullptr) \
            : JanusPlugin(context, kKind, session, transport, parent) {}                                        \
    };

RELVANE_PLAIN_PLUGIN(JanusVideoCallPlugin, VideoCall)
RELVANE_PLAIN_PLUGIN(JanusStreamingPlugin, Streaming)
RELVANE_PLAIN_PLUGIN(JanusSipPlugin, Sip)
RELVANE_PLAIN_PLUGIN(JanusEchoTestPlugin, EchoTest)

#undef RELVANE_PLAIN_PLUGIN

}  // namespace relvane
