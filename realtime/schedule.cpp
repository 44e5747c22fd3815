#include "realtime/schedule.h"

#include <algorithm>

namespace realtime::schedule {

std::chrono::milliseconds refreshDelay(quint32 ttlSeconds) {
    const std::chrono::milliseconds ttl = std::min(std::chrono::seconds(ttlSeconds), kMaxTokenTtl);
    const std::chrono::milliseconds share = ttl * kRefreshAtPercent / 100;
    return std::max(share, ttl - std::chrono::milliseconds(kMaxRefreshLead));
}

std::chrono::milliseconds pingWatchdog(quint32 pingSeconds, std::chrono::milliseconds allowance) {
    if (pingSeconds == 0) {
        return std::chrono::milliseconds(0);
    }
    const std::chrono::milliseconds interval = std::min(std::chrono::seconds(pingSeconds), kMaxPingInterval);
    return interval + std::clamp(allowance, std::chrono::milliseconds(0), std::chrono::milliseconds(kMaxPingInterval));
}

}  // namespace realtime::schedule
