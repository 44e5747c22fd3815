#include "blocs/voip/audio_bridge_voice.h"

#include <deque>

#include "completion/signal_wait.h"
#include "core/time_cap.h"
#include "engine/debug_print.h"
#include "relvane/core/json_util.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "relvane/webrtc/peer_connection.h"

using namespace relvane;

namespace {

void log(const QString &message) {
    debugPrint(QStringLiteral("[VoipCubit] ") + message);
}

bool awaitsAnswer(SignalingState state) {
    return state == SignalingState::HaveLocalOffer || state == SignalingState::HaveRemoteOffer ||
           state == SignalingState::HaveLocalPranswer;
}

QJsonObject microphoneConstraints() {
    return {{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}};
}

QString userKeyForJoinError(qint64 code) {
    return code == 485 ? QStringLiteral("callRoomGone") : QStringLiteral("callVoiceFailed");
}

}  // namespace

// The objects of one set-up; released once, by the teardown or by an aborted set-up.
struct AudioBridgeVoice::Call {
    QPointer<JanusClient> client;
    QPointer<JanusSession> session;
    QPointer<JanusAudioBridgePlugin> handle;
    bool released = false;
    bool offerSent = false;
    bool connected = false;
    // The room has taken the join (its answer, or another participant announced to us).
    TimeCap::Settled joinSettled;
    bool joined = false;
    bool joinAnswered = false;
    std::optional<JanusError> joinError;
    // Remote descriptions, applied one at a time in arrival order.
    std::deque<SessionDescription> jseps;
    bool applying = false;
    QMap<QString, AudioBridgeParticipants> participants;
    QTimer gatewayGrace;
};

AudioBridgeVoice::AudioBridgeVoice(Options options, QObject *parent)
    : VoiceConnection(parent), options_(std::move(options)) {}

AudioBridgeVoice::~AudioBridgeVoice() {
    if (current_ && current_->client) {
        if (current_->session) {
            current_->session->dispose();
        }
        delete current_->client;
    }
}

std::shared_ptr<WebRtcEngine> AudioBridgeVoice::engine() {
    if (!engine_) {
        engine_ = options_.engine ? options_.engine() : WebRtcEngine::createDefault();
    }
    return engine_;
}

bool AudioBridgeVoice::hasBridge() const {
    return current_ && current_->handle;
}

JanusAudioBridgePlugin *AudioBridgeVoice::handle() const {
    return current_ ? current_->handle.data() : nullptr;
}

JanusSession *AudioBridgeVoice::session() const {
    return current_ ? current_->session.data() : nullptr;
}

JanusClient *AudioBridgeVoice::client() const {
    return current_ ? current_->client.data() : nullptr;
}

// The call's client over its own gateway address and token, and the watch on its
// connection: down longer than the grace, or given up, means the gateway is lost.
void AudioBridgeVoice::openClient(const std::shared_ptr<Call> &call, const VoiceCallParams &params) {
    const std::weak_ptr<Call> weak = call;
    auto *transport = new WebSocketJanusTransport(QUrl(params.endpoint), options_.requestTimeout);
    JanusClient::Options clientOptions;
    clientOptions.engine = engine();
    call->client = new JanusClient(transport, {}, params.token.isEmpty() ? std::nullopt : std::optional(params.token),
                                   clientOptions, this);
    call->gatewayGrace.setSingleShot(true);
    call->gatewayGrace.setInterval(options_.gatewayGrace);
    connect(&call->gatewayGrace, &QTimer::timeout, this, [this, weak] {
        if (auto c = weak.lock(); c && current_ == c) {
            Q_EMIT gatewayLost(QStringLiteral("gateway connection lost"));
        }
    });
    connect(transport, &JanusTransport::disconnected, this, [weak] {
        if (auto c = weak.lock(); c && !c->released) {
            c->gatewayGrace.start();
        }
    });
    const auto back = [weak] {
        if (auto c = weak.lock()) {
            c->gatewayGrace.stop();
        }
    };
    connect(transport, &JanusTransport::opened, this, back);
    connect(transport, &JanusTransport::reconnected, this, back);
    connect(transport, &JanusTransport::reconnectGaveUp, this, [this, weak] {
        if (auto c = weak.lock(); c && current_ == c) {
            Q_EMIT gatewayLost(QStringLiteral("gateway unreachable"));
        }
    });
}

QCoro::Task<void> AudioBridgeVoice::setup(VoiceCallParams params, AbortCheck shouldAbort) {
    QPointer<AudioBridgeVoice> self(this);
    log(QStringLiteral("_setupAudioBridgeInternal: invoked callId=") + params.callId + QStringLiteral(" endpoint=") +
        params.endpoint);
    if (options_.hasMicrophone && !options_.hasMicrophone()) {
        throw VoiceSetupError(QStringLiteral("no audio capture device"), QStringLiteral("callMicrophoneUnavailable"));
    }
    auto call = std::make_shared<Call>();
    current_ = call;
    const auto aborted = [self, call, shouldAbort] {
        return !self || self->current_ != call || (shouldAbort && shouldAbort());
    };
    // Stops the set-up: what it opened is released (a teardown may have done so already).
    const auto stop = [self, call]() -> QCoro::Task<void> {
        if (self) {
            if (self->current_ == call) {
                self->current_.reset();
            }
            co_await self->release(call);
        }
    };

    openClient(call, params);
    const std::weak_ptr<Call> weak = call;

    JanusSession *session = co_await call->client->createSession();
    if (aborted()) {
        co_await stop();
        co_return;
    }
    call->session = session;
    if (session == nullptr || !session->sessionId()) {
        const QString reason = session ? session->createError() : QStringLiteral("no session");
        co_await stop();
        throw VoiceSetupError(QStringLiteral("gateway session failed: ") + reason,
                              QStringLiteral("callConnectionLost"));
    }
    connect(session, &JanusSession::lost, this, [this, weak](const QString &reason) {
        if (auto c = weak.lock(); c && current_ == c) {
            Q_EMIT gatewayLost(QStringLiteral("gateway session lost: ") + reason);
        }
    });

    std::optional<QString> failure;
    QString failureKey = QStringLiteral("callVoiceFailed");
    try {
        call->handle = co_await session->attach<JanusAudioBridgePlugin>();
    } catch (const std::exception &e) {
        failure = QStringLiteral("AudioBridge attach failed: ") + QString::fromUtf8(e.what());
    }
    if (aborted() || failure) {
        // A set-up torn down or replaced under it stops quietly: its failure is that teardown.
        const bool stopped = aborted();
        co_await stop();
        if (failure && self && !stopped) {
            throw VoiceSetupError(*failure, failureKey);
        }
        co_return;
    }
    wire(call);
    Q_EMIT handleChanged();
    const QJsonObject microphoneOnly = microphoneConstraints();
    try {
        const MediaStreamPtr stream = co_await call->handle->initializeMediaDevices(microphoneOnly);
        if (!stream || stream->getAudioTracks().isEmpty()) {
            failure = QStringLiteral("no microphone track");
        }
    } catch (const std::exception &e) {
        failure = QStringLiteral("microphone capture failed: ") + QString::fromUtf8(e.what());
    }
    if (failure) {
        failureKey = QStringLiteral("callMicrophoneUnavailable");
    }
    if (aborted() || failure) {
        const bool stopped = aborted();
        co_await stop();
        if (failure && self && !stopped) {
            throw VoiceSetupError(*failure, failureKey);
        }
        co_return;
    }

    try {
        co_await call->handle->joinRoom(params.callId, params.clientName, params.callPin);
    } catch (const JanusError &e) {
        failure = QStringLiteral("join refused: ") + e.toString();
        failureKey = userKeyForJoinError(e.errorCode());
    } catch (const std::exception &e) {
        failure = QStringLiteral("join failed: ") + QString::fromUtf8(e.what());
    }
    if (!failure && !aborted() && !call->joined && !call->joinError) {
        co_await nextSignal(&call->joinSettled, &TimeCap::Settled::settled, options_.joinTimeout);
    }
    if (!failure && call->joinError) {
        failure = QStringLiteral("join refused: ") + call->joinError->toString();
        failureKey = userKeyForJoinError(call->joinError->errorCode());
    } else if (!failure && !call->joined && !aborted()) {
        failure = QStringLiteral("the room did not answer the join");
        failureKey = QStringLiteral("callConnectionLost");
    }
    if (aborted() || failure) {
        const bool stopped = aborted();
        co_await stop();
        if (failure && self && !stopped) {
            throw VoiceSetupError(*failure, failureKey);
        }
        co_return;
    }

    // One offer per handle, made once the room has taken the join.
    call->offerSent = true;
    try {
        const SessionDescription offer = co_await call->handle->createOffer(false);
        if (!aborted()) {
            co_await call->handle->configure(offer);
        }
    } catch (const std::exception &e) {
        failure = QStringLiteral("audiobridge createOffer/configure failed: ") + QString::fromUtf8(e.what());
    }
    if (aborted() || failure) {
        const bool stopped = aborted();
        co_await stop();
        if (failure && self && !stopped) {
            throw VoiceSetupError(*failure, QStringLiteral("callVoiceFailed"));
        }
        co_return;
    }
    log(QStringLiteral("audiobridge joined and configured callId=") + params.callId);
}

void AudioBridgeVoice::wire(const std::shared_ptr<Call> &call) {
    JanusAudioBridgePlugin *handle = call->handle;
    const std::weak_ptr<Call> weak = call;
    connect(handle, &JanusPlugin::typedEvents, this, [this, weak](const TypedEvent &event) {
        const std::shared_ptr<Call> c = weak.lock();
        if (!c || c->released) {
            return;
        }
        bool changed = false;
        if (const auto *joined = event.dataAs<AudioBridgeJoinedEvent>()) {
            // The room answers this client's join with the client's id; a "joined" without
            // one announces another participant, which the room sends only to those already
            // in it. Either way the join has been taken, and it settles once.
            const bool answer = !joined->id.isUndefined() && !joined->id.isNull();
            if (answer && c->joinAnswered) {
                log(QStringLiteral("audiobridge: ignoring duplicate Joined event"));
            }
            c->joinAnswered = c->joinAnswered || answer;
            const bool settles = !c->joined;
            c->joined = true;
            for (const AudioBridgeParticipants &p : joined->participants.value_or(QList<AudioBridgeParticipants>())) {
                c->participants.insert(jsonValueText(p.id), p);
            }
            changed = true;
            if (settles) {
                Q_EMIT c->joinSettled.settled();
            }
        } else if (const auto *added = event.dataAs<AudioBridgeNewParticipantsEvent>()) {
            for (const AudioBridgeParticipants &p : added->participants) {
                c->participants.insert(jsonValueText(p.id), p);
            }
            changed = true;
        } else if (const auto *talking = event.dataAs<AudioBridgeTalkingEvent>()) {
            const QString id = jsonValueText(talking->id);
            AudioBridgeParticipants known = c->participants.value(id);
            if (known.id.isUndefined() || known.id.isNull()) {
                known.id = talking->id;
            }
            c->participants.insert(id, known.copyWith(talking->talking));
            changed = true;
        } else if (const auto *leaving = event.dataAs<AudioBridgeLeavingEvent>()) {
            c->participants.remove(jsonValueText(leaving->leaving));
            changed = true;
        }
        if (changed) {
            Q_EMIT participantsChanged(c->participants);
        }
        if (event.jsep) {
            c->jseps.push_back(*event.jsep);
            applyNextJsep(c);
        }
    });
    connect(handle, &JanusPlugin::typedEventsError, this, [weak](const JanusError &error) {
        const std::shared_ptr<Call> c = weak.lock();
        if (!c || c->released) {
            return;
        }
        log(QStringLiteral("audiobridge error event: ") + error.toString());
        if (!c->joined && !c->joinError) {
            c->joinError = error;
            Q_EMIT c->joinSettled.settled();
        }
    });
    if (PeerConnection *pc = handle->peerConnection()) {
        connect(pc, &PeerConnection::connectionStateChanged, this, [this, weak](PeerConnectionState state) {
            const std::shared_ptr<Call> c = weak.lock();
            if (!c || c->released || current_ != c) {
                return;
            }
            log(QStringLiteral("audiobridge pc connection state -> ") + QString::number(static_cast<int>(state)));
            if (state == PeerConnectionState::Failed) {
                Q_EMIT connectionFailed();
            }
        });
    } else {
        log(QStringLiteral("audiobridge: pc null, cannot attach connection-state watcher"));
    }
}

void AudioBridgeVoice::applyNextJsep(std::shared_ptr<Call> call) {
    if (call->applying || call->jseps.empty()) {
        return;
    }
    call->applying = true;
    applyJsep(std::move(call));
}

QCoro::Task<void> AudioBridgeVoice::applyJsep(std::shared_ptr<Call> call) {
    QPointer<AudioBridgeVoice> self(this);
    while (!call->jseps.empty() && !call->released && call->handle) {
        const SessionDescription jsep = call->jseps.front();
        call->jseps.pop_front();
        PeerConnection *pc = call->handle->peerConnection();
        const std::optional<SignalingState> signaling = pc ? std::optional(pc->signalingState()) : std::nullopt;
        if (!signaling || !awaitsAnswer(*signaling)) {
            log(QStringLiteral("audiobridge: skipping remote jsep apply (sig=") +
                (signaling ? QString::number(static_cast<int>(*signaling)) : QStringLiteral("null")) +
                QStringLiteral(", already negotiated)"));
            continue;
        }
        try {
            co_await call->handle->handleRemoteJsep(jsep);
            if (!self || call->released) {
                break;
            }
            if (!call->connected) {
                call->connected = true;
                Q_EMIT bridgeConnectedChanged(true);
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("audiobridge handleRemoteJsep failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self) {
            co_return;
        }
    }
    call->applying = false;
}

QCoro::Task<bool> AudioBridgeVoice::setMuted(bool muted) {
    const std::shared_ptr<Call> call = current_;
    if (!call || !call->handle) {
        co_return false;
    }
    try {
        // A fresh offer goes with the flag; its answer is applied like the first one.
        co_await call->handle->configure(std::nullopt, muted);
        co_return true;
    } catch (const std::exception &e) {
        log(QStringLiteral("muteCall: configure failed: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

relvane::NetworkQualityWatcher *AudioBridgeVoice::watchNetworkQuality(relvane::RtpStreamDirection direction,
                                                                      Millis interval,
                                                                      relvane::NetworkQualityThresholds thresholds) {
    JanusAudioBridgePlugin *bridge = handle();
    if (bridge == nullptr || bridge->isDisposed()) {
        return nullptr;
    }
    return bridge->watchNetworkQuality(direction, QStringLiteral("audio"), interval, thresholds);
}

QCoro::Task<void> AudioBridgeVoice::refreshMicrophone() {
    const std::shared_ptr<Call> call = current_;
    PeerConnection *pc = call && call->handle ? call->handle->peerConnection() : nullptr;
    if (pc == nullptr) {
        co_return;
    }
    try {
        RtpSender *audio = nullptr;
        for (RtpSender *sender : pc->senders()) {
            if (sender->track() && sender->track()->kind() == QLatin1String("audio")) {
                audio = sender;
                break;
            }
        }
        if (audio == nullptr) {
            log(QStringLiteral("refreshMicrophone: no audio sender found, skipping"));
            co_return;
        }
        audio->track()->stop();
        const MediaStreamPtr fresh = engine()->mediaDevices().getUserMedia(microphoneConstraints());
        co_await audio->replaceTrack(fresh->getAudioTracks().first());
        log(QStringLiteral("refreshMicrophone: microphone refreshed"));
    } catch (const std::exception &e) {
        log(QStringLiteral("refreshMicrophone error (non-fatal): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> AudioBridgeVoice::dispose() {
    std::shared_ptr<Call> call = std::exchange(current_, nullptr);
    if (call) {
        co_await release(std::move(call));
    }
}

QCoro::Task<void> AudioBridgeVoice::bounded(QCoro::Task<void> step, const char *what) {
    try {
        const bool finished = co_await TimeCap::within(std::move(step), options_.teardownStep);
        if (!finished) {
            log(QStringLiteral("disposeAudioBridge: janus call timed out after %1 ms (%2)")
                    .arg(options_.teardownStep.count())
                    .arg(QLatin1String(what)));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("disposeAudioBridge: janus call failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> AudioBridgeVoice::release(std::shared_ptr<Call> call) {
    if (call->released) {
        co_return;
    }
    QPointer<AudioBridgeVoice> self(this);
    call->released = true;
    call->gatewayGrace.stop();
    Q_EMIT call->joinSettled.settled();  // a set-up waiting for the room stops waiting
    if (JanusAudioBridgePlugin *handle = call->handle) {
        co_await bounded(handle->hangup(), "hangup");
        if (call->handle) {
            co_await bounded(
                [](QPointer<JanusAudioBridgePlugin> h) -> QCoro::Task<void> {
                    const QJsonObject leave{{QStringLiteral("request"), QStringLiteral("leave")}};
                    if (h) {
                        co_await h->send(leave);
                    }
                }(call->handle),
                "leave");
        }
        if (call->handle) {
            co_await bounded(call->handle->dispose(), "dispose");
        }
    }
    if (!self) {
        co_return;
    }
    if (call->handle) {
        Q_EMIT handleChanged();
    }
    if (call->connected) {
        call->connected = false;
        Q_EMIT bridgeConnectedChanged(false);
    }
    if (!call->participants.isEmpty()) {
        Q_EMIT participantsChanged({});
    }
    // The gateway's WebSocket closes with the session; no destroy request is awaited.
    if (call->session) {
        call->session->dispose();
    }
    if (call->client) {
        call->client->deleteLater();
    }
}
