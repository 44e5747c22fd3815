#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

#include "relvane/stats/network_quality.h"

class VoipCubit;

// What one voice-quality badge shows: the latest measured snapshot of the call's voice in
// one direction on its AudioBridge handle. It samples only while active (its badge is on
// screen) and a handle exists. Snapshots without a measurement leave the shown one as it
// is; a failed sample, the loss of the handle or going inactive clears it.
class VoiceQualityWatch : public QObject {
    Q_OBJECT
public:
    using Millis = std::chrono::milliseconds;
    static constexpr Millis kInterval{400};
    static relvane::NetworkQualityThresholds thresholds() { return relvane::NetworkQualityThresholds::voice(); }

    explicit VoiceQualityWatch(relvane::RtpStreamDirection direction, QObject *parent = nullptr);
    ~VoiceQualityWatch() override;

    void setEngine(VoipCubit *engine);
    void setActive(bool active);

    bool isActive() const { return active_; }
    // Whether a watcher of the handle is held (it samples while held).
    bool isWatching() const { return !watcher_.isNull(); }
    relvane::RtpStreamDirection direction() const { return direction_; }
    const std::optional<relvane::NetworkQualitySnapshot> &snapshot() const { return snapshot_; }
    // "--" before the first measurement, else the measured bitrate such as "18 kbps".
    QString bitrateText() const;
    static QString formatBitrate(const std::optional<relvane::BitrateMeasurement> &bitrate);

Q_SIGNALS:
    // The shown snapshot changed.
    void changed();

private:
    void resubscribe();
    void unsubscribe();
    void onSnapshot(const relvane::NetworkQualitySnapshot &snapshot);
    void show(std::optional<relvane::NetworkQualitySnapshot> snapshot);

    relvane::RtpStreamDirection direction_;
    QPointer<VoipCubit> engine_;
    QMetaObject::Connection engineConnection_;
    QPointer<relvane::NetworkQualityWatcher> watcher_;
    bool active_ = false;
    std::optional<relvane::NetworkQualitySnapshot> snapshot_;
};
