#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

#include "blocs/voip/screen_share/screen_share_tier.h"
#include "blocs/voip/screen_share/share_publisher.h"
#include "blocs/voip/voip_ports.h"
#include "completion/single_flight.h"

class CallCubit;

namespace relvane {
class JanusSession;
}

// The screen share of the connected call: the publisher on the call's gateway session, its
// data channel beside it, the picker and capture, the tier that follows the network, and the
// bounded teardown. Start and stop are single-flight: a toggle while one runs waits for it.
class ScreenShareEngine : public QObject, public ScreenShareControl {
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;

    struct Services {
        CallCubit *callCubit = nullptr;
        VoiceConnection *voice = nullptr;  // the call's voice: its microphone is refreshed after a share
        // The call's gateway session (the voice's), or null when the voice has none.
        std::function<relvane::JanusSession *()> session;
        // Attaches a publisher handle on the session; throws when the gateway refuses.
        std::function<QCoro::Task<SharePublisher *>(relvane::JanusSession *session)> attachPublisher;
        ShareDataChannel *dataChannel = nullptr;  // absent: no data channel is opened
        // The widget context the picker opens over.
        std::function<QObject *()> pickerContext;
        // "/remoteControlEnded" (call id, reason).
        std::function<QCoro::Task<void>(QString callId, QString reason)> remoteControlEnded;
        std::function<void(const QString &)> log;
        std::function<void(const QString &)> logError;
    };

    struct Timing {
        Millis teardownStep{2000};
        ScreenQualityPolicy::Limits quality;
    };

    explicit ScreenShareEngine(Services services, QObject *parent = nullptr);
    ScreenShareEngine(Services services, Timing timing, QObject *parent = nullptr);
    ~ScreenShareEngine() override;

    QCoro::Task<void> toggle(bool reconnect) override;
    QCoro::Task<void> dispose() override { return disposeScreenShare(false); }
    std::optional<SharedSource> sharedSource() const override;

    QCoro::Task<void> setupScreenShare(QString callId, QString callPin, QString clientName);
    QCoro::Task<void> disposeScreenShare(bool reconnect);

    // Inspection for tests.
    ScreenShareTier currentTier() const { return tier_; }
    SharePublisher *publisher() const { return publisher_; }
    bool isNegotiating() const { return negotiating_; }

private:
    QCoro::Task<bool> runToggle(bool reconnect);
    QCoro::Task<void> runSetup(QString callId, QString callPin, QString clientName);
    void listen(SharePublisher *publisher);
    void onRoomEvent(bool joined, const std::optional<relvane::SessionDescription> &jsep);
    QCoro::Task<void> initialOffer(QPointer<SharePublisher> publisher);
    QCoro::Task<void> renegotiate(QPointer<SharePublisher> publisher);
    void queueRemoteJsep(relvane::SessionDescription jsep);
    QCoro::Task<void> drainJseps();
    QCoro::Task<void> applyEncoding(ScreenShareTier tier);
    void startQualityWatcher();
    void stopQualityWatcher();
    QCoro::Task<void> onQualitySample(relvane::NetworkQualitySnapshot snapshot);
    QCoro::Task<void> boundedStep(QCoro::Task<void> step, QString failureLog);
    void setLoading(bool loading);
    void setSharing(bool sharing);
    void log(const QString &message) const;
    void logError(const QString &message) const;

    Services services_;
    Timing timing_;
    QPointer<SharePublisher> publisher_;
    ScreenShareTier tier_ = ScreenShareTier::t3HighMid;
    ScreenQualityPolicy quality_;
    bool watching_ = false;
    bool sampleInFlight_ = false;
    bool negotiating_ = false;
    bool offered_ = false;  // the joined event's first offer was made
    bool disposeInFlight_ = false;
    std::optional<SharedSource> source_;
    // Remote descriptions, applied one at a time in arrival order.
    QList<relvane::SessionDescription> jseps_;
    bool applyingJseps_ = false;
    quint64 shareGeneration_ = 0;
    SingleFlight<bool> toggleFlight_;
};
