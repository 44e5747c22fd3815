/*
 * Supports the gateway tests. Each Participant builds a GStreamer WebRTC engine with test sources
 * and silent sinks, a WebSocket transport and a JanusClient. The free helpers run coroutine tasks
 * on the event loop until they end or a deadline passes. open must succeed before the header's
 * attach is used, since attach works through the session that open stores.
 */
#include "gateway_harness.h"

#include "relvane/stats/network_quality.h"
#include "relvane/transport/websocket_janus_transport.h"

namespace relvane::testing {

// Unset variables give empty fields; the fixture treats an empty url as a run outside the script.
GatewayEnv GatewayEnv::fromEnvironment() {
    return {qEnvironmentVariable("JANUS_TEST_URL"), qEnvironmentVariable("JANUS_TEST_CLIENT_IP")};
}

Participant::Participant(const GatewayEnv &env, int toneHz, const QString &token) {
    IceSettings ice;
    // Only the run's client address is offered for ICE candidates.
    ice.localAddresses = {env.clientIp};
    gst::PlayoutSettings playout;
    playout.audioSink = QStringLiteral("fakesink sync=false async=false");
    playout.videoSink = QStringLiteral("fakesink sync=false async=false");
    CaptureSettings capture;
    // The tone frequency differs per participant, e.g. 440 Hz for the client and 660 Hz for the
    // agent in the tests.
    capture.microphone = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(toneHz);
    capture.displayOverride =
        QStringLiteral("videotestsrc is-live=true pattern=ball ! capsfilter caps=video/x-raw,width=640,height=360");
    engine_ = std::make_shared<gst::GstWebRtcEngine>(ice, playout, capture);
    auto *transport = new WebSocketJanusTransport(QUrl(env.url), std::chrono::seconds(60));
    JanusClient::Options options;
    options.engine = engine_;
    // An empty token means no token at all rather than an empty one.
    client_ = std::make_unique<JanusClient>(transport, QList<IceServer>{},
                                            token.isEmpty() ? std::nullopt : std::optional<QString>(token), options);
}

Participant::~Participant() {
    // Each plugin handle is disposed, with up to five seconds for each, before the session itself.
    // The client is reset last, after the session and its handles.
    if (session_) {
        for (const auto &handle : session_->pluginHandles()) {
            if (handle) {
                settleVoid(handle->dispose(), nullptr, std::chrono::seconds(5));
            }
        }
        session_->dispose();
    }
    client_.reset();
}

bool Participant::open() {
    auto outcome = start(client_->createSession());
    // Fails on the 30-second timeout and also on a task that finished without a value.
    if (!waitFor([&] { return outcome->done; }, std::chrono::seconds(30)) || !outcome->value) {
        return false;
    }
    session_ = *outcome->value;
    // A session object without a session id does not count as opened.
    return session_ && session_->sessionId().has_value();
}

bool settleVoid(QCoro::Task<void> task, QString *error, std::chrono::milliseconds deadline) {
    auto outcome = startVoid(std::move(task));
    const bool done = waitFor([&] { return outcome->done; }, deadline);
    if (error) {
        *error = done ? outcome->errorText() : QStringLiteral("timed out");
    }
    return done && !outcome->error;
}

QJsonObject pluginData(const std::optional<QJsonObject> &reply) {
    if (!reply) {
        // No reply gives an empty object, so lookups on it yield empty values.
        return {};
    }
    return reply->value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
}

qint64 rtpBytes(PeerConnection *pc, const QString &type, const QString &kind) {
    if (!pc) {
        // -1 stands for no connection or for a statistics request that timed out or gave nothing;
        // 0 means no bytes counted.
        return -1;
    }
    auto outcome = start(pc->getStats());
    if (!waitFor([&] { return outcome->done; }, std::chrono::seconds(10)) || !outcome->value) {
        return -1;
    }
    const QString key =
        type == QLatin1String("outbound-rtp") ? QStringLiteral("bytesSent") : QStringLiteral("bytesReceived");
    qint64 total = 0;
    for (const StatsReport &r : *outcome->value) {
        if (r.type == type && r.values.value(QStringLiteral("kind")).toString() == kind) {
            // Matching reports are summed, and a counter that counterOf cannot read adds 0. E.g.
            // two inbound audio reports of 3000 and 2500 bytes give 5500.
            total += JanusStreamStats::counterOf(r.values.value(key)).value_or(0);
        }
    }
    return total;
}

}  // namespace relvane::testing
