/*
 * Maps each tier onto a fixed row of threshold, cap and frame rate, and chooses tier moves from a
 * window of at most three outbound samples. onSample averages the bitrates, then checks congestion
 * first: loss or round trip over its limit in two windows steps down one tier and marks the time.
 * Without congestion, a sender under the utilisation share of its cap keeps its tier, and one
 * above it moves to the tier its average reaches. The hold after a change counts only from
 * tierApplied.
 */
#include "blocs/voip/screen_share/screen_share_tier.h"

#include <cmath>

namespace {

// Rows are in enum order, so tierSpec indexes by the enum value, and minKbps falls down the table,
// which tierForBitrate's first-match scan relies on; the last row's zero lets any non-negative
// bitrate reach it.
constexpr std::array<ScreenShareTierSpec, 10> kTiers{{
    {ScreenShareTier::t1Ultra, "t1Ultra", 2500, 3'500'000, 60},
    {ScreenShareTier::t2High, "t2High", 1800, 2'500'000, 60},
    {ScreenShareTier::t3HighMid, "t3HighMid", 1200, 1'800'000, 60},
    {ScreenShareTier::t4Mid, "t4Mid", 800, 1'200'000, 60},
    {ScreenShareTier::t5MidLow, "t5MidLow", 500, 800'000, 60},
    {ScreenShareTier::t6Low, "t6Low", 350, 600'000, 50},
    {ScreenShareTier::t7LowMid, "t7LowMid", 200, 400'000, 40},
    {ScreenShareTier::t8Poor, "t8Poor", 100, 250'000, 30},
    {ScreenShareTier::t9VPoor, "t9VPoor", 50, 150'000, 24},
    {ScreenShareTier::t10Min, "t10Min", 0, 80'000, 15},
}};

// The average of a measurement over the windows that carry it, and how many of them reach
// `limit`: congestion must show in at least two windows, not in one burst.
template <typename Get>
std::pair<std::optional<double>, int> measured(const std::deque<ScreenQualitySample> &samples, Get get, double limit) {
    double sum = 0;
    int n = 0;
    int over = 0;
    for (const ScreenQualitySample &s : samples) {
        if (const std::optional<double> v = get(s)) {
            sum += *v;
            ++n;
            // Windows that lack the value are skipped entirely, so they count neither toward the
            // average nor toward the windows over the limit.
            over += *v >= limit ? 1 : 0;
        }
    }
    // With no window carrying the value there is no average, and the over-limit count stays zero,
    // so that measurement cannot signal congestion.
    return {n > 0 ? std::optional(sum / n) : std::nullopt, over};
}

}  // namespace

const ScreenShareTierSpec &tierSpec(ScreenShareTier tier) {
    return kTiers[static_cast<size_t>(tier)];
}

QString tierName(ScreenShareTier tier) {
    return QString::fromLatin1(tierSpec(tier).name);
}

// The best tier comes first, so the first threshold met is the highest reachable: 900 kbps fails
// 2500, 1800 and 1200, then passes 800 and gives t4Mid. NaN and negative values fail every
// comparison and fall through to t10Min.
ScreenShareTier tierForBitrate(double kbps) {
    for (const ScreenShareTierSpec &spec : kTiers) {
        if (spec.minKbps <= kbps) {
            return spec.tier;
        }
    }
    return ScreenShareTier::t10Min;
}

ScreenShareTier tierBelow(ScreenShareTier tier) {
    // Relies on the enum listing worse tiers later, so adding one moves a step down.
    return tier == ScreenShareTier::t10Min ? tier : static_cast<ScreenShareTier>(static_cast<int>(tier) + 1);
}

ScreenQualityPolicy::Decision ScreenQualityPolicy::onSample(const ScreenQualitySample &sample, ScreenShareTier current,
                                                            Clock::time_point now) {
    samples_.push_back(sample);
    if (samples_.size() > 3) {
        samples_.pop_front();
    }
    // The first sample alone never moves the tier; a decision needs at least two windows.
    if (samples_.size() < 2) {
        return {};
    }
    double avg = 0;
    for (const ScreenQualitySample &s : samples_) {
        avg += s.kbps;
    }
    avg /= static_cast<double>(samples_.size());
    // The hold blocks every move, congestion included, for the hold time after the last applied
    // change; before any tierApplied call there is no hold.
    if (hasChanged_ && now - lastChange_ < limits_.hold) {
        return {};
    }
    // Example: t3HighMid caps at 1,800,000 bps, i.e. 1800 kbps; an average of 1300 kbps gives util
    // 0.72, just above the default 0.7.
    const double capKbps = tierSpec(current).maxBitrate / 1000.0;
    const double util = avg / capKbps;
    const QString head = QStringLiteral("[ScreenQuality] avg=%1kbps util=%2%")
                             .arg(QString::number(avg, 'f', 0), QString::number(util * 100, 'f', 0));

    const auto [loss, lossyWindows] = measured(
        samples_, [](const ScreenQualitySample &s) { return s.lossFraction; }, limits_.lossFraction);
    const auto [rtt, slowWindows] = measured(
        samples_, [](const ScreenQualitySample &s) { return s.roundTripMs; }, limits_.roundTripMs);
    const bool lossy = lossyWindows >= 2;
    const bool slow = slowWindows >= 2;
    if (lossy || slow) {
        const ScreenShareTier next = tierBelow(current);
        // At t10Min there is nowhere lower to go, and congestedAt_ is not refreshed.
        if (next == current) {
            return {};
        }
        congestedAt_ = now;
        return {next, head + QStringLiteral(" loss=%1% rtt=%2ms %3 → %4 (congestion)")
                                 .arg(QString::number(loss.value_or(0) * 100, 'f', 1),
                                      QString::number(rtt.value_or(0), 'f', 0), tierName(current), tierName(next))};
    }
    if (util < limits_.utilisation) {
        return {std::nullopt, head + QStringLiteral(" — content-limited, keeping ") + tierName(current)};
    }
    ScreenShareTier next = tierForBitrate(avg);
    // A lower enum value is a better tier, so this holds back upgrades only, for upgradeHold after
    // the last congestion step; bitrate downgrades still pass.
    if (next < current && congestedAt_ && now - *congestedAt_ < limits_.upgradeHold) {
        return {};
    }
    if (next == current) {
        return {};
    }
    return {next, head + u' ' + tierName(current) + QStringLiteral(" → ") + tierName(next)};
}

void ScreenQualityPolicy::tierApplied(Clock::time_point at) {
    // Setting hasChanged_ is what arms the hold check in onSample.
    lastChange_ = at;
    hasChanged_ = true;
    for (ScreenQualitySample &s : samples_) {
        s.lossFraction.reset();
        s.roundTripMs.reset();
    }
}
