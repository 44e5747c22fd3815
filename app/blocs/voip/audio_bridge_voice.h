#pragma once

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include "blocs/voip/voip_ports.h"

namespace relvane {
class JanusAudioBridgePlugin;
class JanusClient;
class JanusSession;
class WebRtcEngine;
}  // namespace relvane

// The voice of a call on the gateway client: a session over the call's own gateway address
// with its token, an AudioBridge handle with the microphone, the join of the room named by
// the call uuid (group "client"), the offer after "joined" and its configure, and the
// gateway's answers applied one at a time while the connection waits for one.
class AudioBridgeVoice : public VoiceConnection {
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;
    struct Options {
        // The WebRTC engine of every call (built on first use).
        std::function<std::shared_ptr<relvane::WebRtcEngine>()> engine;
        // Whether a microphone can be captured; a machine without one cannot take calls.
        std::function<bool()> hasMicrophone;
        Millis requestTimeout{60000};  // the gateway transport's reply time-out
        Millis joinTimeout{15000};     // join sent to "joined" (or the room's error)
        Millis teardownStep{3000};     // each step of the teardown
        Millis gatewayGrace{5000};     // a gateway connection down this long is lost
    };

    explicit AudioBridgeVoice(Options options, QObject *parent = nullptr);
    ~AudioBridgeVoice() override;

    QCoro::Task<void> setup(VoiceCallParams params, AbortCheck shouldAbort) override;
    QCoro::Task<void> dispose() override;
    bool hasBridge() const override;
    QCoro::Task<bool> setMuted(bool muted) override;
    QCoro::Task<void> refreshMicrophone() override;
    relvane::NetworkQualityWatcher *watchNetworkQuality(relvane::RtpStreamDirection direction, Millis interval,
                                                        relvane::NetworkQualityThresholds thresholds) override;

    // The current handle (benchmarks and tests read its statistics).
    relvane::JanusAudioBridgePlugin *handle() const;
    // The call's gateway session and its client, which the screen share uses beside the
    // voice; null while no voice is set up.
    relvane::JanusSession *session() const;
    relvane::JanusClient *client() const;

private:
    struct Call;
    void openClient(const std::shared_ptr<Call> &call, const VoiceCallParams &params);
    QCoro::Task<void> release(std::shared_ptr<Call> call);
    QCoro::Task<void> bounded(QCoro::Task<void> step, const char *what);
    void wire(const std::shared_ptr<Call> &call);
    void applyNextJsep(std::shared_ptr<Call> call);
    QCoro::Task<void> applyJsep(std::shared_ptr<Call> call);
    std::shared_ptr<relvane::WebRtcEngine> engine();

    Options options_;
    std::shared_ptr<relvane::WebRtcEngine> engine_;
    std::shared_ptr<Call> current_;
};
