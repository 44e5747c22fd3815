// Measures, against the real gateway, how long a client's voice call takes to come up:
// from the AudioBridge join to ICE connected, and from the join to the first audio that the
// other participant (the agent, already in the room) receives. Prints the median over N
// calls. Run through tests/support/janus/scripts/with_janus.sh (see CMakeLists.txt).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include <gst/gst.h>

#include "gateway_harness.h"
#include "relvane/core/janus_logger.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/transport/janus_transport.h"

using namespace relvane;
using namespace relvane::testing;
using namespace std::chrono_literals;

namespace {

double median(QList<double> values) {
    if (values.isEmpty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QCoro::Task<void> offerAndConfigure(JanusAudioBridgePlugin *handle) {
    const SessionDescription offer = co_await handle->createOffer(false);
    co_await handle->configure(offer);
}

QCoro::Task<void> applyAnswer(JanusAudioBridgePlugin *handle, SessionDescription answer) {
    co_await handle->handleRemoteJsep(answer);
}

// The agent hears the client once its decoded audio is louder than the bridge's silence.
std::atomic<qint64> g_firstLoudNs{0};
std::atomic<bool> g_armed{false};

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GstBusSyncReply onAgentBus(GstBus *, GstMessage *message, gpointer) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && g_armed.load()) {
        const GstStructure *s = gst_message_get_structure(message);
        if (gst_structure_has_name(s, "level")) {
            const GValue *rms = gst_structure_get_value(s, "rms");
            // "rms" holds one value per channel, in dB.
            const auto *channels =
                rms && G_VALUE_HOLDS_BOXED(rms) ? static_cast<const GValueArray *>(g_value_get_boxed(rms)) : nullptr;
            if (channels) {
                for (guint i = 0; i < channels->n_values; ++i) {
                    if (g_value_get_double(&channels->values[i]) > -40.0) {
                        qint64 expected = 0;
                        g_firstLoudNs.compare_exchange_strong(expected, nowNs());
                        break;
                    }
                }
            }
        }
    }
    return GST_BUS_DROP;
}

// Wires a voice handle the way the call engine does.
void wireVoice(JanusAudioBridgePlugin *handle) {
    auto offered = std::make_shared<bool>(false);
    QObject::connect(handle, &JanusPlugin::typedEvents, handle, [handle, offered](const TypedEvent &event) {
        if (event.dataAs<AudioBridgeJoinedEvent>() && !*offered) {
            *offered = true;
            offerAndConfigure(handle);
        }
        if (event.jsep) {
            applyAnswer(handle, *event.jsep);
        }
    });
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    JanusLogger::instance().setLevel(JanusLogger::Level::Severe);
    const int calls = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    const GatewayEnv env = GatewayEnv::fromEnvironment();
    if (env.url.isEmpty()) {
        std::fprintf(stderr, "run through tests/support/janus/scripts/with_janus.sh\n");
        return 2;
    }

    Participant agent(env, 660);
    agent.engine().playoutSettings().audioSink =
        QStringLiteral("level post-messages=true interval=10000000 ! fakesink sync=false async=false");
    if (!agent.open()) {
        std::fprintf(stderr, "the agent could not open a session\n");
        return 1;
    }
    const QString room = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *agentVoice = agent.attach<JanusAudioBridgePlugin>();
    const QJsonObject create{{QStringLiteral("request"), QStringLiteral("create")},
                             {QStringLiteral("room"), room},
                             {QStringLiteral("sampling_rate"), 48000},
                             {QStringLiteral("groups"), QJsonArray{QStringLiteral("client"), QStringLiteral("agent")}}};
    if (!agentVoice || !settle(agentVoice->send(create))) {
        std::fprintf(stderr, "could not create the room\n");
        return 1;
    }
    wireVoice(agentVoice);
    settle(agentVoice->initializeMediaDevices({{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}}));
    const QJsonObject join{{QStringLiteral("request"), QStringLiteral("join")},
                           {QStringLiteral("room"), room},
                           {QStringLiteral("group"), QStringLiteral("agent")},
                           {QStringLiteral("display"), QStringLiteral("Agent")}};
    settle(agentVoice->send(join));
    if (!waitFor([&] { return agentVoice->peerConnection()->connectionState() == PeerConnectionState::Connected; },
                 30s)) {
        std::fprintf(stderr, "the agent did not connect\n");
        return 1;
    }
    PeerConnection *agentPc = agentVoice->peerConnection();
    {
        auto *gstPc = qobject_cast<gst::GstPeerConnection *>(agentPc);
        GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(gstPc->webrtc()));
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
        gst_bus_set_sync_handler(bus, &onAgentBus, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
    }

    QList<double> toConnected;
    QList<double> toAudio;
    for (int i = 0; i < calls; ++i) {
        waitFor([] { return false; }, 300ms);
        g_firstLoudNs = 0;
        g_armed = true;
        waitFor([] { return false; }, 200ms);
        const bool quiet = g_firstLoudNs.load() == 0;
        g_firstLoudNs = 0;
        auto client = std::make_unique<Participant>(env, 440);
        if (!client->open()) {
            std::fprintf(stderr, "call %d: no session\n", i + 1);
            continue;
        }
        auto *voice = client->attach<JanusAudioBridgePlugin>();
        wireVoice(voice);
        settle(voice->initializeMediaDevices({{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}}));
        QElapsedTimer clock;
        double connectedMs = -1;
        QObject::connect(
            voice->peerConnection(), &PeerConnection::iceConnectionStateChanged, voice, [&](IceConnectionState s) {
                if (connectedMs < 0 && (s == IceConnectionState::Connected || s == IceConnectionState::Completed)) {
                    connectedMs = clock.nsecsElapsed() / 1e6;
                }
            });
        QObject::connect(voice->peerConnection(), &PeerConnection::connectionStateChanged, voice,
                         [&](PeerConnectionState s) {
                             if (connectedMs < 0 && s == PeerConnectionState::Connected) {
                                 connectedMs = clock.nsecsElapsed() / 1e6;
                             }
                         });
        clock.start();
        const qint64 joinNs = nowNs();
        voice->joinRoom(room, QStringLiteral("Client"), std::nullopt);
        double audioMs = -1;
        if (waitFor([&] { return g_firstLoudNs.load() != 0; }, 20s)) {
            audioMs = (g_firstLoudNs.load() - joinNs) / 1e6;
        }
        g_armed = false;
        waitFor([&] { return connectedMs >= 0; }, 20s);
        std::printf("call %2d: join->ICE connected %7.1f ms, join->first audio at agent %7.1f ms%s\n", i + 1,
                    connectedMs, audioMs, quiet ? "" : " (the agent heard sound before the join)");
        if (connectedMs >= 0) {
            toConnected.append(connectedMs);
        }
        if (audioMs >= 0) {
            toAudio.append(audioMs);
        }
        settleVoid(voice->dispose(), nullptr, 5s);
        client.reset();
    }
    std::printf(
        "median over %lld calls: join->ICE connected %.1f ms (target < 400), join->first audio %.1f ms "
        "(target < 600)\n",
        static_cast<long long>(toConnected.size()), median(toConnected), median(toAudio));
    return toConnected.size() == calls && toAudio.size() == calls ? 0 : 1;
}
