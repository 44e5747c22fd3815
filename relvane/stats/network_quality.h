#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

#include "relvane/core/scheduler.h"
#include "relvane/webrtc/peer_connection.h"

namespace relvane {

enum class RtpStreamDirection { inbound, outbound };
enum class NetworkQuality { excellent, good, poor, veryPoor };
enum class NetworkQualityReason { measurement, insufficientData, stale };

QString toString(NetworkQuality quality);
QString toString(NetworkQualityReason reason);

// One RTP stream of a peer connection: "audio" or "video", sent or received.
struct RtpStreamQuery {
    QString kind;
    RtpStreamDirection direction = RtpStreamDirection::outbound;
    QString reportType() const;
};

struct BitrateMeasurement {
    double bitsPerSecond = 0;
    double kbps() const { return bitsPerSecond / 1000.0; }
    // Whole kilobits per second and the unit, such as "1500 kbps".
    QString format() const;
    bool operator==(const BitrateMeasurement &) const = default;
};

struct NetworkQualityThresholds {
    double excellentKbps = 0;
    double goodKbps = 0;
    double poorKbps = 0;
    NetworkQuality belowPoor = NetworkQuality::veryPoor;
    NetworkQuality noData = NetworkQuality::veryPoor;
    Millis staleAfter{6'000};

    NetworkQuality classify(const BitrateMeasurement &measurement) const;

    // The presets in use: the shared screen's outbound video, and the voice badges.
    static NetworkQualityThresholds screenShare() { return {2000, 800, 300}; }
    static NetworkQualityThresholds voice() { return {18, 10, 3}; }
};

struct NetworkQualitySnapshot {
    NetworkQuality quality = NetworkQuality::veryPoor;
    qint64 timestampMs = 0;
    std::optional<BitrateMeasurement> bitrate;
    NetworkQualityReason reason = NetworkQualityReason::insufficientData;
    bool operator==(const NetworkQualitySnapshot &) const = default;
};

class JanusStreamStats;

// A running measurement of one stream: it samples only while something is connected to
// `snapshot` (one sample at once, then one per interval) and stops when the last receiver
// disconnects. Sampling errors arrive on `error`; sampling goes on.
class NetworkQualityWatcher : public QObject {
    Q_OBJECT
public:
    NetworkQualityWatcher(JanusStreamStats *stats, RtpStreamQuery query, Millis interval,
                          NetworkQualityThresholds thresholds, QObject *parent);
    ~NetworkQualityWatcher() override;
    bool isSampling() const { return timer_.isActive(); }

Q_SIGNALS:
    void snapshot(const relvane::NetworkQualitySnapshot &snapshot);
    void error(const QString &message);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void updateSampling();
    void sample();
    QCoro::Task<void> sampleOnce();

    int listeners_ = 0;
    std::weak_ptr<JanusStreamStats> stats_;
    RtpStreamQuery query_;
    Millis interval_;
    NetworkQualityThresholds thresholds_;
    std::shared_ptr<Scheduler> scheduler_;
    PeriodicTimer timer_;
    SingleShot first_;
    bool inFlight_ = false;
    std::optional<NetworkQualitySnapshot> previous_;
};

// The bitrate sampler of one handle: bytes counted by the peer connection's statistics,
// turned into a bitrate between two samples of the same stream and classified.
class JanusStreamStats : public std::enable_shared_from_this<JanusStreamStats> {
public:
    using PeerConnectionProvider = std::function<PeerConnection *()>;

    JanusStreamStats(PeerConnectionProvider provider, std::shared_ptr<Scheduler> clock);

    QCoro::Task<std::optional<BitrateMeasurement>> bitrate(RtpStreamQuery query);
    QCoro::Task<NetworkQualitySnapshot> networkQuality(std::optional<NetworkQualitySnapshot> previous,
                                                       RtpStreamQuery query, NetworkQualityThresholds thresholds);
    // A watcher owned by `parent` (the handle).
    NetworkQualityWatcher *watchNetworkQuality(RtpStreamQuery query, Millis interval,
                                               NetworkQualityThresholds thresholds, QObject *parent);

    // A statistics counter as an integer: integers as they are, finite numbers truncated,
    // text of decimal digits parsed; anything else gives nothing.
    static std::optional<qint64> counterOf(const QVariant &value);
    std::shared_ptr<Scheduler> clock() const { return clock_; }
    int historySize() const { return static_cast<int>(history_.size()); }

private:
    PeerConnectionProvider provider_;
    std::shared_ptr<Scheduler> clock_;
    struct Sample {
        qint64 bytes;
        qint64 timeMs;
    };
    QHash<QString, Sample> history_;
};

}  // namespace relvane

Q_DECLARE_METATYPE(relvane::NetworkQualitySnapshot)
