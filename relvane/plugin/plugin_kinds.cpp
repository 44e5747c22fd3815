/*
 * Implements the extra requests of the AudioBridge, VideoRoom and TextRoom handles: each builds a
 * JSON body, sends it through the base class's send and checks the reply. Unset optional fields
 * are put in as JSON null and the body then goes through withoutNulls. Join requests also go
 * through withRoomAsText. Two local helpers turn a missing reply or a gateway error into an
 * exception, and the AudioBridge calls also reject plugin data that carries an "error" member.
 * TextRoom's setup subscribes once to handleMessages so that each later offer is answered with a
 * data channel, an answer and an ack.
 */
#include "relvane/plugin/plugin_kinds.h"

#include "relvane/core/janus_logger.h"
#include "relvane/core/json_util.h"

namespace relvane {
namespace {

// A request that could not be sent, or that the gateway refused, is never taken for success.
void checkReply(const std::optional<QJsonObject> &reply, const char *what) {
    // An empty optional is send's way of saying the message was not sent or not answered, so it
    // becomes a JanusRequestError rather than passing as success.
    if (!reply) {
        throw JanusRequestError(QStringLiteral("%1: the gateway did not answer").arg(QLatin1String(what)));
    }
    JanusGatewayError::throwIfError(*reply);
}

// Throws only when plugindata exists, its raw data is a JSON object and that object has an "error"
// key; any other reply passes silently.
void checkPluginError(const QJsonObject &reply) {
    const JanusEvent event = JanusEvent::fromJson(reply);
    if (event.plugindata && event.plugindata->rawData.isObject() &&
        event.plugindata->rawData.toObject().contains(QStringLiteral("error"))) {
        JanusError::throwErrorFromEvent(event);
    }
}

}  // namespace

// The group is always "client"; pin and display are only sent when given.
QCoro::Task<void> JanusAudioBridgePlugin::joinRoom(QJsonValue room, std::optional<QString> display,
                                                   std::optional<QString> pin) {
    QJsonObject body{{QStringLiteral("request"), QStringLiteral("join")},
                     {QStringLiteral("room"), room},
                     {QStringLiteral("group"), QStringLiteral("client")},
                     {QStringLiteral("pin"), pin ? QJsonValue(*pin) : QJsonValue()},
                     {QStringLiteral("display"), display ? QJsonValue(*display) : QJsonValue()}};
    // The nulls are stripped first, and the room is then converted to text when the client uses
    // string ids.
    const auto reply = co_await send(withRoomAsText(withoutNulls(body)));
    checkReply(reply, "AudioBridge join");
    // checkReply has already thrown for an empty reply, so dereferencing here always has a value.
    checkPluginError(*reply);
}

QCoro::Task<void> JanusAudioBridgePlugin::configure(std::optional<SessionDescription> offer,
                                                    std::optional<bool> muted) {
    if (!offer) {
        // With no offer supplied, a new offer is created with audio receiving turned on.
        offer = co_await createOffer(true);
    }
    QJsonObject body{{QStringLiteral("request"), QStringLiteral("configure")},
                     {QStringLiteral("muted"), muted ? QJsonValue(*muted) : QJsonValue()}};
    // The offer travels as the message's jsep, not inside the body.
    const auto reply = co_await send(withoutNulls(body), offer);
    checkReply(reply, "AudioBridge configure");
    checkPluginError(*reply);
}

QCoro::Task<void> JanusVideoRoomPlugin::joinPublisher(QJsonValue room, std::optional<QString> display,
                                                      std::optional<QString> pin) {
    QJsonObject body{{QStringLiteral("request"), QStringLiteral("join")},
                     {QStringLiteral("ptype"), QStringLiteral("publisher")},
                     {QStringLiteral("room"), room},
                     {QStringLiteral("pin"), pin ? QJsonValue(*pin) : QJsonValue()},
                     {QStringLiteral("display"), display ? QJsonValue(*display) : QJsonValue()}};
    const auto reply = co_await send(withRoomAsText(withoutNulls(body)));
    // Only a missing reply or a gateway error throws here; the room's own answer is left to the
    // event streams.
    checkReply(reply, "VideoRoom join");
}

QCoro::Task<void> JanusVideoRoomPlugin::configure(SessionDescription jsep) {
    const QJsonObject body{{QStringLiteral("request"), QStringLiteral("configure")}};
    const auto reply = co_await send(body, jsep);
    checkReply(reply, "VideoRoom configure");
}

QCoro::Task<void> JanusVideoRoomPlugin::hangup(bool disposeStream) {
    // The base hangup runs first, so the "leave" request is only sent if releasing local media did
    // not throw.
    co_await JanusPlugin::hangup(disposeStream);
    const QJsonObject body{{QStringLiteral("request"), QStringLiteral("leave")}};
    const auto reply = co_await send(body);
    checkReply(reply, "VideoRoom leave");
}

QCoro::Task<void> JanusTextRoomPlugin::setup() {
    // The flag keeps repeated setup calls from stacking connections, each of which would answer
    // the same offer again.
    if (!listening_) {
        // One answer per offer, however often setup runs.
        listening_ = true;
        // Connected with this as context, so the lambda is dropped when the plugin is destroyed.
        // The answerOffer task is started and not awaited.
        QObject::connect(this, &JanusPlugin::handleMessages, this, [this](const EventMessage &message) {
            if (message.jsep) {
                answerOffer(*message.jsep);
            }
        });
    }
    const QJsonObject body{{QStringLiteral("request"), QStringLiteral("setup")}};
    const auto reply = co_await send(body);
    checkReply(reply, "TextRoom setup");
}

QCoro::Task<void> JanusTextRoomPlugin::answerOffer(SessionDescription offer) {
    // The plugin may be destroyed while a co_await is suspended; the QPointer becomes null in that
    // case.
    const QPointer<JanusTextRoomPlugin> self(this);
    try {
        co_await handleRemoteJsep(offer);
        // This check is repeated after each await because the plugin may have been deleted or
        // disposed in the meantime.
        if (!self || isDisposed()) {
            co_return;
        }
        // The data channel is set up after the remote offer is applied and before the answer is
        // created.
        initDataChannel();
        const SessionDescription answer = co_await createAnswer();
        if (!self || isDisposed()) {
            co_return;
        }
        const QJsonObject body{{QStringLiteral("request"), QStringLiteral("ack")}};
        const auto reply = co_await send(body, answer);
        checkReply(reply, "TextRoom ack");
    } catch (const std::exception &e) {
        // No caller awaits this task, so failures are logged here instead of being thrown.
        JanusLogger::instance().severe(QStringLiteral("TextRoom answer failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace relvane
