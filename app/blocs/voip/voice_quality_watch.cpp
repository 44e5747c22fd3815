/*
 * Keeps one badge's watcher in step with the engine's current voice handle and with whether the
 * badge is shown. setEngine, the engine's handle signal and setActive all lead to resubscribe,
 * which replaces any watcher with a fresh one, or to unsubscribe, which drops it. show is the one
 * place the displayed snapshot changes and changed is emitted.
 */
#include "blocs/voip/voice_quality_watch.h"

#include "blocs/voip/voip_cubit.h"

using relvane::NetworkQualitySnapshot;
using relvane::NetworkQualityWatcher;

VoiceQualityWatch::VoiceQualityWatch(relvane::RtpStreamDirection direction, QObject *parent)
    : QObject(parent), direction_(direction) {}

VoiceQualityWatch::~VoiceQualityWatch() {
    unsubscribe();
}

void VoiceQualityWatch::setEngine(VoipCubit *engine) {
    if (engine_ == engine) {
        return;
    }
    // The old engine's handle signal is dropped, so only the current engine can trigger a
    // resubscribe.
    disconnect(engineConnection_);
    engine_ = engine;
    if (engine != nullptr) {
        // A new handle (or none): watch the one the engine has now.
        engineConnection_ = connect(engine, &VoipCubit::voiceHandleChanged, this, [this] {
            if (active_) {
                resubscribe();
            }
        });
    }
    // Switching engines while active resubscribes at once; with a null engine this clears the
    // shown snapshot.
    if (active_) {
        resubscribe();
    }
}

void VoiceQualityWatch::setActive(bool active) {
    if (active_ == active) {
        return;
    }
    active_ = active;
    if (active) {
        resubscribe();
    } else {
        unsubscribe();
        show(std::nullopt);  // shown again, it starts measuring afresh
    }
}

void VoiceQualityWatch::resubscribe() {
    unsubscribe();
    // With no engine or no voice handle the watcher is null, and the badge is cleared instead.
    watcher_ = engine_ ? engine_->watchVoiceQuality(direction_, kInterval, thresholds()) : nullptr;
    if (!watcher_) {
        show(std::nullopt);
        return;
    }
    connect(watcher_, &NetworkQualityWatcher::snapshot, this, &VoiceQualityWatch::onSnapshot);
    connect(watcher_, &NetworkQualityWatcher::error, this, [this] { show(std::nullopt); });
    // The watcher goes with its handle.
    connect(watcher_, &QObject::destroyed, this, [this] { show(std::nullopt); });
}

void VoiceQualityWatch::unsubscribe() {
    if (NetworkQualityWatcher *watcher = watcher_.data()) {
        // Cleared before the disconnect and deletion, so isWatching reads false at once and a
        // re-entrant call finds nothing to release.
        watcher_ = nullptr;
        watcher->disconnect(this);  // stops its sampling
        watcher->deleteLater();
    }
}

void VoiceQualityWatch::onSnapshot(const NetworkQualitySnapshot &snapshot) {
    if (snapshot.reason == relvane::NetworkQualityReason::measurement) {
        show(snapshot);
    }
}

void VoiceQualityWatch::show(std::optional<NetworkQualitySnapshot> snapshot) {
    // An equal snapshot emits nothing, so repeated clears signal only once.
    if (snapshot_ == snapshot) {
        return;
    }
    snapshot_ = std::move(snapshot);
    Q_EMIT changed();
}

QString VoiceQualityWatch::bitrateText() const {
    return formatBitrate(snapshot_ ? snapshot_->bitrate : std::nullopt);
}

QString VoiceQualityWatch::formatBitrate(const std::optional<relvane::BitrateMeasurement> &bitrate) {
    return bitrate ? bitrate->format() : QStringLiteral("--");
}
