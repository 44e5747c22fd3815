/*
 * Runs a screen share for the connected call. toggle lines up requests through toggleFlight_, and
 * runToggle either stops a running share or sets one up. Setup attaches a publisher, prepares the
 * data channel, captures a source, applies the top encoding tier, starts quality watching and
 * joins the room. Room events then drive the first offer and later renegotiations, remote
 * descriptions are applied one at a time, and quality samples let ScreenQualityPolicy move the
 * tier. disposeScreenShare bumps shareGeneration_ and detaches the publisher at once, so every
 * step or late event of the old share sees it was overtaken. Each teardown step is time-capped.
 */
#include "blocs/voip/screen_share/screen_share_engine.h"

#include <stdexcept>

#include "blocs/call/call_cubit.h"
#include "core/detached.h"
#include "core/time_cap.h"

using namespace relvane;

namespace {

QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

ScreenShareEngine::ScreenShareEngine(Services services, QObject *parent)
    : ScreenShareEngine(std::move(services), Timing{}, parent) {}

ScreenShareEngine::ScreenShareEngine(Services services, Timing timing, QObject *parent)
    : QObject(parent), services_(std::move(services)), timing_(timing), quality_(timing.quality) {}

ScreenShareEngine::~ScreenShareEngine() {
    if (publisher_) {
        // The capture is stopped right away, while the publisher object itself is deleted by the
        // event loop.
        publisher_->stopCapture();
        publisher_->deleteLater();
    }
}

std::optional<SharedSource> ScreenShareEngine::sharedSource() const {
    return source_;
}

void ScreenShareEngine::log(const QString &message) const {
    if (services_.log) {
        services_.log(message);
    }
}

// Without an error logger, the message goes to the plain log.
void ScreenShareEngine::logError(const QString &message) const {
    if (services_.logError) {
        services_.logError(message);
    } else {
        log(message);
    }
}

void ScreenShareEngine::setLoading(bool loading) {
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().with([loading](CallState &s) { s.isScreenSharingLoading = loading; }));
    }
}

void ScreenShareEngine::setSharing(bool sharing) {
    if (CallCubit *calls = services_.callCubit) {
        calls->emit(calls->state().with([sharing](CallState &s) {
            // Without an ongoing call, the same state is emitted unchanged.
            if (s.ongoingCall) {
                s.ongoingCall->isScreenSharing = sharing;
            }
        }));
    }
}

// ---------------------------------------------------------------------------------------
// Toggle

QCoro::Task<void> ScreenShareEngine::toggle(bool reconnect) {
    // A toggle while another runs waits for it and does nothing more: a double click on the
    // button must not start two shares or stop the one just started.
    const std::function<QCoro::Task<bool>()> start = [this, reconnect] { return runToggle(reconnect); };
    const bool ran = co_await toggleFlight_.run(start);
    Q_UNUSED(ran);
}

QCoro::Task<bool> ScreenShareEngine::runToggle(bool reconnect) {
    QPointer<ScreenShareEngine> self(this);
    if (services_.callCubit == nullptr) {
        co_return false;
    }
    const CallState state = services_.callCubit->state();
    const std::optional<AppCallData> call = state.ongoingCall;
    // Sharing needs a connected call with its audio bridge up; otherwise it reports false without
    // throwing.
    if (!call || call->callStatus != CallStatus::connected || !state.audioBridgeConnected) {
        log(QStringLiteral("toggleScreenSharing blocked: call not ready (status=%1, audioBridge=%2)")
                .arg(call ? callStatusName(call->callStatus) : QStringLiteral("null"),
                     state.audioBridgeConnected ? QStringLiteral("true") : QStringLiteral("false")));
        co_return false;
    }
    // A plain toggle on a running share stops it: dispose(false) stops the capture and refreshes
    // the microphone, then the remote-control end is reported.
    if (call->isScreenSharing && !reconnect) {
        co_await disposeScreenShare(false);
        if (!self) {
            co_return true;
        }
        const std::optional<AppCallData> now = services_.callCubit->state().ongoingCall;
        // The uuid is read again after the awaited dispose, falling back to the one seen before
        // it.
        const QString uuid = now ? now->uuid : call->uuid;
        if (services_.remoteControlEnded) {
            try {
                co_await services_.remoteControlEnded(uuid, QStringLiteral("screen_share_stopped"));
            } catch (const std::exception &e) {
                if (self) {
                    logError(QStringLiteral("remoteControlEnded failed: ") + errorText(e));
                }
            }
        }
        co_return true;
    }
    if (!call->callPin || !call->clientName || !call->endpoint || !call->token) {
        // Reported here rather than thrown: the voice rebuild awaits this toggle as well.
        logError(QStringLiteral("toggleScreenSharing failed: the call lacks its PIN, client name, endpoint or token"));
        co_return false;
    }
    // A reconnect over a running share disposes it with reconnect=true, which skips stopCapture
    // and the microphone refresh, then sets up afresh.
    if (call->isScreenSharing) {
        co_await disposeScreenShare(true);
        if (!self) {
            co_return true;
        }
    }
    co_await setupScreenShare(call->uuid, *call->callPin, *call->clientName);
    co_return true;
}

// ---------------------------------------------------------------------------------------
// Set-up

QCoro::Task<void> ScreenShareEngine::setupScreenShare(QString callId, QString callPin, QString clientName) {
    QPointer<ScreenShareEngine> self(this);
    // Snapshot compared after every await; disposeScreenShare increments shareGeneration_.
    const quint64 generation = shareGeneration_;
    // A teardown that started meanwhile owns whatever was opened so far.
    const auto overtaken = [self, generation] { return !self || self->shareGeneration_ != generation; };
    log(QStringLiteral("setupScreenShare invoked for ") + callId);
    setLoading(true);

    std::optional<QString> failure;
    try {
        JanusSession *session = services_.session ? services_.session() : nullptr;
        if (session == nullptr) {
            throw std::runtime_error("the call has no gateway session");
        }
        // After a dispose, publisher_ is null and a fresh publisher is attached; a publisher
        // already present is reused.
        if (!publisher_) {
            if (!services_.attachPublisher) {
                throw std::runtime_error("no VideoRoom publisher can be attached");
            }
            SharePublisher *attached = co_await services_.attachPublisher(session);
            if (overtaken()) {
                // No one else holds this late publisher, so it is disposed and deleted here.
                if (attached != nullptr) {
                    Detached::run(attached->dispose(true), QStringLiteral("[ScreenShare] late publisher dispose"));
                    attached->deleteLater();
                }
                co_return;
            }
            publisher_ = attached;
            // Connected before any further step, so the room and negotiation signals of this
            // publisher are caught.
            listen(attached);
        }
        if (services_.dataChannel != nullptr) {
            co_await services_.dataChannel->setup(*session, callId, callPin);
            if (overtaken()) {
                co_return;
            }
        }
        // A QPointer, so a publisher deleted during the capture is not used afterwards.
        QPointer<SharePublisher> publisher = publisher_;
        QObject *context = services_.pickerContext ? services_.pickerContext() : nullptr;
        const bool captured = co_await publisher->capture(context);
        if (overtaken() || !publisher) {
            co_return;
        }
        if (!captured) {
            throw std::runtime_error("the user cancelled the screen-source picker");
        }
        source_ = publisher->source();
        // A share starts at the top tier; the quality watcher may step it down later.
        co_await applyEncoding(ScreenShareTier::t1Ultra);
        if (overtaken() || !publisher) {
            co_return;
        }
        startQualityWatcher();
        co_await publisher->join(callId, clientName + QStringLiteral("_screenshare"), callPin);
        if (overtaken()) {
            co_return;
        }
        // Loading is cleared here only on success; the failure path below clears it too.
        setLoading(false);
        setSharing(true);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // An overtaken setup is neither logged nor disposed, because the teardown that overtook it
    // already owns the state.
    if (!failure || overtaken()) {
        co_return;
    }
    logError(QStringLiteral("Screen share permission denied or media init failed: ") + *failure);
    setLoading(false);
    co_await disposeScreenShare(false);
}

void ScreenShareEngine::listen(SharePublisher *publisher) {
    connect(publisher, &SharePublisher::roomEvent, this,
            [this, publisher](bool joined, const std::optional<SessionDescription> &jsep) {
                // Events from a publisher that was already detached are dropped.
                if (publisher == publisher_) {
                    onRoomEvent(joined, jsep);
                }
            });
    connect(publisher, &SharePublisher::renegotiationNeeded, this, [this, publisher](bool needed) {
        // Adding the capture asks for a negotiation before the room has taken the join: the
        // first offer belongs to the joined event, so only later notices renegotiate.
        if (!needed || publisher != publisher_ || negotiating_ || !offered_ ||
            publisher->signalingState() != SignalingState::Stable) {
            return;
        }
        log(QStringLiteral("ScreenShare renegotiation starting"));
        Detached::run(renegotiate(publisher), QStringLiteral("[ScreenShare] renegotiation"));
    });
    connect(publisher, &SharePublisher::qualitySample, this, [this, publisher](const NetworkQualitySnapshot &snapshot) {
        if (publisher == publisher_ && watching_) {
            Detached::run(onQualitySample(snapshot), QStringLiteral("[ScreenQuality] sample"));
        }
    });
    connect(publisher, &SharePublisher::qualityError, this, [this](const QString &message) {
        log(QStringLiteral("[ScreenQuality] sampler error (ignored): ") + message);
    });
}

// ---------------------------------------------------------------------------------------
// Negotiation

void ScreenShareEngine::onRoomEvent(bool joined, const std::optional<SessionDescription> &jsep) {
    if (joined) {
        Detached::run(initialOffer(publisher_), QStringLiteral("[ScreenShare] initial offer"));
    }
    // Remote descriptions are only queued while the publisher has a peer connection.
    if (jsep && publisher_ && publisher_->hasPeerConnection()) {
        queueRemoteJsep(*jsep);
    }
}

QCoro::Task<void> ScreenShareEngine::initialOffer(QPointer<SharePublisher> publisher) {
    QPointer<ScreenShareEngine> self(this);
    if (!publisher) {
        co_return;
    }
    // offered_ lets later renegotiation notices through, and negotiating_ holds them off while
    // this offer runs.
    negotiating_ = true;
    offered_ = true;
    try {
        co_await publisher->offerAndConfigure();
    } catch (const std::exception &e) {
        if (self) {
            logError(QStringLiteral("Initial screen-share offer failed ") + errorText(e));
        }
    }
    // After a dispose or a new publisher, the flag belongs to the new share and is left alone.
    if (self && publisher == publisher_) {
        negotiating_ = false;
    }
}

QCoro::Task<void> ScreenShareEngine::renegotiate(QPointer<SharePublisher> publisher) {
    QPointer<ScreenShareEngine> self(this);
    negotiating_ = true;
    try {
        co_await publisher->offerAndConfigure();
    } catch (const std::exception &e) {
        if (self) {
            logError(QStringLiteral("ScreenShare renegotiation failed ") + errorText(e));
        }
    }
    if (self && publisher == publisher_) {
        negotiating_ = false;
    }
}

void ScreenShareEngine::queueRemoteJsep(SessionDescription jsep) {
    jseps_.append(std::move(jsep));
    // Only one drain runs; while it does, new descriptions are appended for it to pick up.
    if (!applyingJseps_) {
        Detached::run(drainJseps(), QStringLiteral("[ScreenShare] remote jsep"));
    }
}

// One remote description at a time, in arrival order; a failure does not stop later ones.
QCoro::Task<void> ScreenShareEngine::drainJseps() {
    QPointer<ScreenShareEngine> self(this);
    applyingJseps_ = true;
    while (self && !jseps_.isEmpty()) {
        const SessionDescription jsep = jseps_.takeFirst();
        QPointer<SharePublisher> publisher = publisher_;
        if (!publisher) {
            break;
        }
        const SignalingState state = publisher->signalingState();
        const QString stateName = toString(state);
        // A description is applied only while an offer is pending; in Stable, for example after an
        // answer was already applied, a repeated one is skipped.
        if (state != SignalingState::HaveLocalOffer && state != SignalingState::HaveLocalPranswer &&
            state != SignalingState::HaveRemoteOffer) {
            log(QStringLiteral("screenShare: skipping remote jsep apply (sig=") + stateName +
                QStringLiteral(", already negotiated)"));
            continue;
        }
        try {
            co_await publisher->applyRemoteJsep(jsep);
        } catch (const std::exception &e) {
            if (self) {
                logError(QStringLiteral("screenShare handleRemoteJsep failed (sig=") + stateName +
                         QStringLiteral("): ") + errorText(e));
            }
        }
    }
    if (self) {
        applyingJseps_ = false;
    }
}

// ---------------------------------------------------------------------------------------
// Quality

QCoro::Task<void> ScreenShareEngine::applyEncoding(ScreenShareTier tier) {
    QPointer<ScreenShareEngine> self(this);
    QPointer<SharePublisher> publisher = publisher_;
    if (!publisher) {
        co_return;
    }
    co_await publisher->applyEncoding(tier);
    if (!self) {
        co_return;
    }
    // tier_ changes only after the publisher accepted the tier; a throw from
    // publisher->applyEncoding reaches the caller first.
    tier_ = tier;
    quality_.tierApplied(ScreenQualityPolicy::Clock::now());
    const ScreenShareTierSpec &spec = tierSpec(tier);
    // A tier with maxBitrate 1500000 and maxFramerate 30 logs "h=1500kbps/30fps".
    log(QStringLiteral("[ScreenQuality] %1: h=%2kbps/%3fps/s1.0 (m=off, l=off)")
            .arg(tierName(tier))
            .arg(spec.maxBitrate / 1000)
            .arg(spec.maxFramerate));
}

void ScreenShareEngine::startQualityWatcher() {
    // Stopping first clears the policy state on every restart.
    stopQualityWatcher();
    if (!publisher_) {
        return;
    }
    watching_ = true;
    publisher_->startQualityWatch();
}

void ScreenShareEngine::stopQualityWatcher() {
    if (watching_ && publisher_) {
        publisher_->stopQualityWatch();
    }
    watching_ = false;
    quality_.reset();
}

QCoro::Task<void> ScreenShareEngine::onQualitySample(NetworkQualitySnapshot snapshot) {
    QPointer<ScreenShareEngine> self(this);
    // Only measurement samples that carry a bitrate count, and while one is still being handled,
    // new ones are dropped.
    if (snapshot.reason != NetworkQualityReason::measurement || !snapshot.bitrate || sampleInFlight_) {
        co_return;
    }
    QPointer<SharePublisher> publisher = publisher_;
    if (!publisher) {
        co_return;
    }
    sampleInFlight_ = true;
    ScreenQualitySample sample;
    try {
        sample = co_await publisher->congestion();
    } catch (const std::exception &) {
        sample = {};  // no receiver report: the bitrate alone decides
    }
    if (!self) {
        co_return;
    }
    // The bitrate always comes from the snapshot, whether or not congestion data arrived.
    sample.kbps = snapshot.bitrate->kbps();
    const ScreenQualityPolicy::Decision decision = quality_.onSample(sample, tier_, ScreenQualityPolicy::Clock::now());
    if (!decision.reason.isEmpty()) {
        log(decision.reason);
    }
    // A change is applied only if the share that sampled is still the one being watched.
    if (decision.next && watching_ && publisher == publisher_) {
        try {
            co_await applyEncoding(*decision.next);
        } catch (const std::exception &e) {
            // The tier stays as it was; the next sample tries again.
            if (self) {
                log(QStringLiteral("[ScreenQuality] applying ") + tierName(*decision.next) +
                    QStringLiteral(" failed: ") + errorText(e));
            }
        }
    }
    if (self) {
        sampleInFlight_ = false;
    }
}

// ---------------------------------------------------------------------------------------
// Teardown

QCoro::Task<void> ScreenShareEngine::boundedStep(QCoro::Task<void> step, QString failureLog) {
    try {
        // within returns false on timeout; a failed step is only logged, so teardown goes on
        // either way.
        const bool finished = co_await TimeCap::within(std::move(step), timing_.teardownStep);
        if (!finished) {
            log(failureLog + QStringLiteral("timed out"));
        }
    } catch (const std::exception &e) {
        log(failureLog + errorText(e));
    }
}

QCoro::Task<void> ScreenShareEngine::disposeScreenShare(bool reconnect) {
    QPointer<ScreenShareEngine> self(this);
    // A second dispose returns at once, without waiting for the first to finish.
    if (disposeInFlight_) {
        log(QStringLiteral("disposeScreenShare: already in flight, ignoring duplicate"));
        co_return;
    }
    disposeInFlight_ = true;
    ++shareGeneration_;
    // Forgotten at once: its late events and samples are ignored from here on.
    QPointer<SharePublisher> publisher = std::exchange(publisher_, nullptr);
    // The capture ends before anything below waits for the gateway.
    if (publisher && !reconnect) {
        publisher->stopCapture();
    }
    source_.reset();
    setSharing(false);
    setLoading(false);
    // stopQualityWatcher below only reaches publisher_, which is already null, so the detached
    // publisher's watch is stopped here.
    if (watching_ && publisher) {
        publisher->stopQualityWatch();
    }
    stopQualityWatcher();
    // Cleared so a later share starts with no offer made and no queued descriptions.
    negotiating_ = false;
    offered_ = false;
    jseps_.clear();

    if (services_.dataChannel != nullptr) {
        // The data channel goes first, then the publisher's hangup and dispose, each capped in
        // time.
        co_await boundedStep(services_.dataChannel->dispose(),
                             QStringLiteral("disposeScreenShare: disposeTextRoom timed out: "));
        if (!self) {
            co_return;
        }
    }
    if (publisher) {
        co_await boundedStep(publisher->hangup(!reconnect),
                             QStringLiteral("disposeScreenShare hangup timed out / failed: "));
        if (!self) {
            co_return;
        }
        // The QPointer turns null if the publisher was deleted during the hangup.
        if (publisher) {
            co_await boundedStep(publisher->dispose(!reconnect),
                                 QStringLiteral("disposeScreenShare plugin dispose failed: "));
        }
        if (publisher) {
            publisher->deleteLater();
        }
        if (!self) {
            co_return;
        }
    }
    VoiceConnection *voice = services_.voice;
    // The microphone is refreshed only on a full stop, not before a reconnect.
    if (!reconnect && voice != nullptr && voice->hasBridge()) {
        co_await boundedStep(voice->refreshMicrophone(),
                             QStringLiteral("disposeScreenShare: refreshMicrophone failed: "));
        if (!self) {
            co_return;
        }
    }
    // Reached only while the engine still exists, so every completed dispose clears the guard.
    disposeInFlight_ = false;
}
