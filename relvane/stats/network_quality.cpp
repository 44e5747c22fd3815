#include "relvane/stats/network_quality.h"

#include <QMetaMethod>

#include <cmath>

namespace relvane {

QString toString(NetworkQuality quality) {
    switch (quality) {
        case NetworkQuality::excellent:
            return QStringLiteral("excellent");
        case NetworkQuality::good:
            return QStringLiteral("good");
        case NetworkQuality::poor:
            return QStringLiteral("poor");
        case NetworkQuality::veryPoor:
            return QStringLiteral("veryPoor");
    }
    return QString();
}

QString toString(NetworkQualityReason reason) {
    switch (reason) {
        case NetworkQualityReason::measurement:
            return QStringLiteral("measurement");
        case NetworkQualityReason::insufficientData:
            return QStringLiteral("insufficientData");
        case NetworkQualityReason::stale:
            return QStringLiteral("stale");
    }
    return QString();
}

QString RtpStreamQuery::reportType() const {
    return direction == RtpStreamDirection::outbound ? QStringLiteral("outbound-rtp") : QStringLiteral("inbound-rtp");
}

QString BitrateMeasurement::format() const {
    return QStringLiteral("%1 kbps").arg(static_cast<qint64>(std::llround(kbps())));
}

NetworkQuality NetworkQualityThresholds::classify(const BitrateMeasurement &measurement) const {
    const double kbps = measurement.kbps();
    if (std::isnan(kbps)) {
        return belowPoor;
    }
    if (kbps >= excellentKbps) {
        return NetworkQuality::excellent;
    }
    if (kbps >= goodKbps) {
        return NetworkQuality::good;
    }
    if (kbps >= poorKbps) {
        return NetworkQuality::poor;
    }
    return belowPoor;
}

JanusStreamStats::JanusStreamStats(PeerConnectionProvider provider, std::shared_ptr<Scheduler> clock)
    : provider_(std::move(provider)), clock_(std::move(clock)) {}

std::optional<qint64> JanusStreamStats::counterOf(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong();
        case QMetaType::ULongLong:
        case QMetaType::ULong: {
            const qulonglong v = value.toULongLong();
            if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                return std::nullopt;
            }
            return static_cast<qint64>(v);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (!std::isfinite(d) || std::fabs(d) > 9.0e18) {
                return std::nullopt;
            }
            return static_cast<qint64>(std::trunc(d));
        }
        case QMetaType::QString: {
            const QString text = value.toString();
            if (text.isEmpty()) {
                return std::nullopt;
            }
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (!(c.isDigit() || (i == 0 && c == QLatin1Char('-') && text.size() > 1))) {
                    return std::nullopt;
                }
            }
            bool ok = false;
            const qint64 v = text.toLongLong(&ok, 10);
            return ok ? std::optional<qint64>(v) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

QCoro::Task<std::optional<BitrateMeasurement>> JanusStreamStats::bitrate(RtpStreamQuery query) {
    QPointer<PeerConnection> pc = provider_ ? provider_() : nullptr;
    if (!pc) {
        co_return std::nullopt;
    }
    const QList<StatsReport> reports = co_await pc->getStats();
    const qint64 now = clock_->nowMs();
    const QString type = query.reportType();
    const QString counterKey =
        query.direction == RtpStreamDirection::outbound ? QStringLiteral("bytesSent") : QStringLiteral("bytesReceived");
    // A kind can have more than one stream of a direction: the engine's own RTCP source
    // shows as an outbound stream that never carries media. The busiest one is the media.
    const StatsReport *match = nullptr;
    std::optional<qint64> counter;
    for (const StatsReport &r : reports) {
        if (r.type != type || r.values.value(QStringLiteral("kind")).toString() != query.kind) {
            continue;
        }
        const std::optional<qint64> bytes = counterOf(r.values.value(counterKey));
        if (bytes && (!counter || *bytes > *counter)) {
            match = &r;
            counter = bytes;
        }
    }
    if (!match) {
        co_return std::nullopt;
    }
    QString streamKey;
    if (match->values.contains(QStringLiteral("mid"))) {
        streamKey = match->values.value(QStringLiteral("mid")).toString();
    } else if (match->values.contains(QStringLiteral("ssrc"))) {
        streamKey = match->values.value(QStringLiteral("ssrc")).toString();
    } else if (!match->id.isEmpty()) {
        streamKey = match->id;
    } else {
        streamKey = type;
    }
    // Inbound and outbound streams of one transceiver share a mid; the type keeps them apart.
    const QString historyKey = type + QLatin1Char('|') + streamKey;
    const auto previous = history_.find(historyKey);
    const std::optional<Sample> before =
        previous != history_.end() ? std::optional<Sample>(previous.value()) : std::nullopt;
    history_.insert(historyKey, Sample{*counter, now});
    if (!before) {
        co_return std::nullopt;
    }
    const qint64 deltaBytes = *counter - before->bytes;
    const double deltaSeconds = static_cast<double>(now - before->timeMs) / 1000.0;
    if (deltaBytes < 0 || !(deltaSeconds > 0)) {
        co_return std::nullopt;
    }
    co_return BitrateMeasurement{static_cast<double>(deltaBytes) * 8.0 / deltaSeconds};
}

QCoro::Task<NetworkQualitySnapshot> JanusStreamStats::networkQuality(std::optional<NetworkQualitySnapshot> previous,
                                                                     RtpStreamQuery query,
                                                                     NetworkQualityThresholds thresholds) {
    const std::optional<BitrateMeasurement> measured = co_await bitrate(query);
    const qint64 now = clock_->nowMs();
    NetworkQualitySnapshot snapshot;
    snapshot.timestampMs = now;
    if (!measured) {
        const bool stale = previous && (now - previous->timestampMs) >= thresholds.staleAfter.count();
        snapshot.quality = thresholds.noData;
        snapshot.reason = stale ? NetworkQualityReason::stale : NetworkQualityReason::insufficientData;
        co_return snapshot;
    }
    snapshot.quality = thresholds.classify(*measured);
    snapshot.bitrate = measured;
    snapshot.reason = NetworkQualityReason::measurement;
    co_return snapshot;
}

NetworkQualityWatcher *JanusStreamStats::watchNetworkQuality(RtpStreamQuery query, Millis interval,
                                                             NetworkQualityThresholds thresholds, QObject *parent) {
    return new NetworkQualityWatcher(this, std::move(query), interval, thresholds, parent);
}

NetworkQualityWatcher::NetworkQualityWatcher(JanusStreamStats *stats, RtpStreamQuery query, Millis interval,
                                             NetworkQualityThresholds thresholds, QObject *parent)
    : QObject(parent),
      stats_(stats->weak_from_this()),
      query_(std::move(query)),
      interval_(interval),
      thresholds_(thresholds),
      scheduler_(stats->clock()) {}

NetworkQualityWatcher::~NetworkQualityWatcher() = default;

// Qt may call these two with an internal mutex held: they only count, and act later.
void NetworkQualityWatcher::connectNotify(const QMetaMethod &signal) {
    if (signal != QMetaMethod::fromSignal(&NetworkQualityWatcher::snapshot)) {
        return;
    }
    ++listeners_;
    QMetaObject::invokeMethod(this, &NetworkQualityWatcher::updateSampling, Qt::QueuedConnection);
}

void NetworkQualityWatcher::disconnectNotify(const QMetaMethod &signal) {
    if (signal.isValid() && signal != QMetaMethod::fromSignal(&NetworkQualityWatcher::snapshot)) {
        return;
    }
    listeners_ = signal.isValid() ? std::max(0, listeners_ - 1) : 0;
    QMetaObject::invokeMethod(this, &NetworkQualityWatcher::updateSampling, Qt::QueuedConnection);
}

void NetworkQualityWatcher::updateSampling() {
    if (listeners_ > 0 && !timer_.isActive()) {
        first_.start(scheduler_, Millis(0), this, [this]() { sample(); });
        timer_.start(scheduler_, interval_, this, [this]() { sample(); });
    } else if (listeners_ == 0) {
        first_.cancel();
        timer_.stop();
    }
}

void NetworkQualityWatcher::sample() {
    if (inFlight_) {
        return;
    }
    sampleOnce();
}

QCoro::Task<void> NetworkQualityWatcher::sampleOnce() {
    inFlight_ = true;
    const QPointer<NetworkQualityWatcher> self(this);
    std::shared_ptr<JanusStreamStats> stats = stats_.lock();
    if (!stats) {
        inFlight_ = false;
        co_return;  // the handle is gone
    }
    try {
        const NetworkQualitySnapshot result = co_await stats->networkQuality(previous_, query_, thresholds_);
        if (!self) {
            co_return;
        }
        previous_ = result;
        Q_EMIT snapshot(result);
    } catch (const std::exception &e) {
        if (!self) {
            co_return;
        }
        Q_EMIT error(QString::fromUtf8(e.what()));
    }
    if (self) {
        inFlight_ = false;
    }
}

}  // namespace relvane
