#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/webrtc/gst/gst_webrtc_engine.h"
#include "test_util.h"

namespace relvane::testing {

// Where the real gateway of this run is (set by with_janus.sh).
struct GatewayEnv {
    QString url;
    QString clientIp;
    static GatewayEnv fromEnvironment();  // empty url when not run through with_janus.sh
};

// One side of a call against the real gateway: its own transport, client and session,
// with test sources for capture and silent sinks for playout.
class Participant {
public:
    Participant(const GatewayEnv &env, int toneHz, const QString &token = QString());
    ~Participant();

    JanusClient &client() { return *client_; }
    JanusSession *session() const { return session_; }
    gst::GstWebRtcEngine &engine() { return *engine_; }
    // Creates the session; false when the gateway did not give one.
    bool open();

    template <typename T>
    T *attach() {
        auto outcome = start(session_->attach<T>());
        if (!waitFor([&] { return outcome->done; }, std::chrono::seconds(30)) || !outcome->value) {
            return nullptr;
        }
        return *outcome->value;
    }

private:
    std::shared_ptr<gst::GstWebRtcEngine> engine_;
    std::unique_ptr<JanusClient> client_;
    JanusSession *session_ = nullptr;
};

// Runs a task on the event loop to its end (generous deadline); true when it succeeded.
template <typename T>
bool settle(QCoro::Task<T> task, QString *error = nullptr,
            std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    auto outcome = start(std::move(task));
    const bool done = waitFor([&] { return outcome->done; }, deadline);
    if (error) {
        *error = done ? outcome->errorText() : QStringLiteral("timed out");
    }
    return done && !outcome->error;
}
bool settleVoid(QCoro::Task<void> task, QString *error = nullptr,
                std::chrono::milliseconds deadline = std::chrono::seconds(30));

// A plugin request answered in its reply (room creation and the like).
QJsonObject pluginData(const std::optional<QJsonObject> &reply);

// Sum of a byte counter over the RTP reports of one kind and direction.
qint64 rtpBytes(PeerConnection *pc, const QString &type, const QString &kind);

}  // namespace relvane::testing
