#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <deque>
#include <optional>

// The ten quality tiers of a screen share, best first. Each names the least measured
// bitrate that reaches it and the cap and frame rate the sender gets on it.
enum class ScreenShareTier { t1Ultra, t2High, t3HighMid, t4Mid, t5MidLow, t6Low, t7LowMid, t8Poor, t9VPoor, t10Min };

struct ScreenShareTierSpec {
    ScreenShareTier tier;
    const char *name;
    double minKbps;
    int maxBitrate;  // bits per second
    int maxFramerate;
};

const ScreenShareTierSpec &tierSpec(ScreenShareTier tier);
QString tierName(ScreenShareTier tier);
// The best tier whose least bitrate `kbps` reaches; the last one for anything else (NaN).
ScreenShareTier tierForBitrate(double kbps);
// One tier lower; the last tier stays.
ScreenShareTier tierBelow(ScreenShareTier tier);

// One measurement window of the outbound video: its bitrate and, when the gateway's
// receiver reports have arrived, the loss and round-trip time they carry.
struct ScreenQualitySample {
    double kbps = 0;
    std::optional<double> lossFraction;  // 0..1
    std::optional<double> roundTripMs;
};

// Chooses the tier from the last samples. The bitrate rule moves only while the sender uses
// at least 70 % of its cap (a static screen keeps the tier). The sender has no bandwidth
// estimate of its own, so it keeps sending at its cap into a congested path; the loss and
// round-trip time in the gateway's receiver reports over the same window step it down one
// tier instead, and hold upgrades back for a while after such a step.
class ScreenQualityPolicy {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds hold{5000};          // after any change
        std::chrono::milliseconds upgradeHold{30000};  // after a congestion step-down
        double lossFraction = 0.05;                    // average loss that means congestion
        double roundTripMs = 400;                      // average round trip that means congestion
        double utilisation = 0.7;
    };

    struct Decision {
        std::optional<ScreenShareTier> next;  // nothing: keep the tier
        QString reason;                       // what the log says (empty: nothing to say)
    };

    ScreenQualityPolicy() = default;
    explicit ScreenQualityPolicy(Limits limits) : limits_(limits) {}

    // Adds a sample (at most three are kept) and says whether to move from `current`.
    Decision onSample(const ScreenQualitySample &sample, ScreenShareTier current, Clock::time_point now);
    // A tier was applied at `at`: loss and round trips measured before it say nothing about
    // the new cap, so they are forgotten (the bitrates stay).
    void tierApplied(Clock::time_point at);
    void reset() { samples_.clear(); }
    int sampleCount() const { return static_cast<int>(samples_.size()); }

private:
    Limits limits_;
    std::deque<ScreenQualitySample> samples_;
    Clock::time_point lastChange_{};  // long ago
    bool hasChanged_ = false;
    std::optional<Clock::time_point> congestedAt_;
};
