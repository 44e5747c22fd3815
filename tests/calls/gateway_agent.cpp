/*
 * Drives the agent's side of a call against a real gateway. The constructor builds a GStreamer
 * WebRTC engine whose microphone is a live sine tone and whose playout goes to a PCM sink for
 * pcmPath, and a JanusClient over a WebSocket transport. The steps run in order: open() creates a
 * session and attaches an AudioBridge handle, createRoom(), join() and participants() use that
 * handle, and hangUp(), which the destructor also runs, leaves and disposes. Each step blocks on
 * the event loop with a timeout.
 */
#include "gateway_agent.h"

#include <QJsonArray>

#include "event_loop.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "tone_probe.h"

using namespace relvane;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace calls_test {

namespace {

// Missing replies become an empty object, so callers that read a field get an empty string or
// array instead of failing.
QJsonObject dataOf(const std::optional<QJsonObject> &reply) {
    return reply ? reply->value("plugindata").toObject().value("data").toObject() : QJsonObject{};
}

}  // namespace

GatewayAgent::GatewayAgent(const QString &url, const QString &clientIp, int toneHz, const QString &pcmPath) {
    IceSettings ice;
    ice.localAddresses = {clientIp};
    gst::PlayoutSettings playout;
    playout.audioSink = pcmSinkFor(pcmPath);
    CaptureSettings capture;
    capture.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(toneHz);
    engine_ = std::make_shared<gst::GstWebRtcEngine>(ice, playout, capture);
    JanusClient::Options options;
    options.engine = engine_;
    client_ = std::make_unique<JanusClient>(new WebSocketJanusTransport(QUrl(url), 30s), QList<IceServer>{},
                                            std::nullopt, options);
}

// The agent hangs up while the client still exists, because leaving and disposing go through it.
GatewayAgent::~GatewayAgent() {
    hangUp();
    client_.reset();
}

// Fails when there is no session or the session has no id; otherwise succeeds only if the attach
// returns a handle.
bool GatewayAgent::open() {
    session_ = await(client_->createSession(), 30s);
    if (!session_ || !session_->sessionId()) {
        return false;
    }
    handle_ = await(session_->attach<JanusAudioBridgePlugin>(), 30s);
    return handle_ != nullptr;
}

// True only when the plugin answers "created". A timeout yields empty data, and therefore false.
bool GatewayAgent::createRoom(const QString &room, const QString &pin) {
    const QJsonObject body{{"request", "create"},
                           {"room", room},
                           {"sampling_rate", 48000},
                           {"pin", pin},
                           {"groups", QJsonArray{"client", "agent"}}};
    const QJsonObject data = dataOf(await(handle_->send(body), 30s));
    return data.value("audiobridge").toString() == QLatin1String("created");
}

bool GatewayAgent::join(const QString &room, const QString &pin) {
    // The listener is connected before the join is sent, so the joined event cannot be missed.
    // joined_ keeps negotiation to one run if more joined events arrive. The remote answer is
    // applied in a detached coroutine that sets answered_, and join() waits for that flag.
    QObject::connect(handle_, &JanusPlugin::typedEvents, handle_, [this](const TypedEvent &event) {
        if (event.dataAs<AudioBridgeJoinedEvent>() && !joined_) {
            joined_ = true;
            negotiate();
        }
        if (event.jsep) {
            [](JanusAudioBridgePlugin *h, SessionDescription answer, bool *done) -> QCoro::Task<void> {
                co_await h->handleRemoteJsep(answer);
                *done = true;
            }(handle_, *event.jsep, &answered_);
        }
    });
    // Media is initialised before joining, so the offer made on the joined event carries audio.
    await(handle_->initializeMediaDevices({{"audio", true}, {"video", false}}), 30s);
    const QJsonObject body{{"request", "join"}, {"room", room}, {"group", "agent"}, {"pin", pin}, {"display", "Agent"}};
    await(handle_->send(body), 30s);
    // False if the answer is not applied within 30 seconds.
    return waitUntil([&] { return answered_; }, 30s);
}

QCoro::Task<void> GatewayAgent::negotiate() {
    const SessionDescription offer = co_await handle_->createOffer(false);
    co_await handle_->configure(offer);
}

QStringList GatewayAgent::participants(const QString &room) {
    const QJsonObject data = dataOf(await(handle_->send({{"request", "listparticipants"}, {"room", room}}), 30s));
    QStringList names;
    for (const QJsonValue &p : data.value("participants").toArray()) {
        names << p.toObject().value("display").toString();
    }
    return names;
}

// The handle is left and disposed before the session. Errors are swallowed so the destructor can
// finish, and both pointers are nulled so a second call does nothing.
void GatewayAgent::hangUp() {
    if (handle_) {
        try {
            await(handle_->send({{"request", "leave"}}), 5s);
            await(handle_->dispose(), 5s);
        } catch (...) {
        }
        handle_ = nullptr;
    }
    if (session_) {
        session_->dispose();
        session_ = nullptr;
    }
}

}  // namespace calls_test
