#include "realtime/backoff.h"

#include <algorithm>

namespace realtime {

Backoff::Backoff(std::chrono::milliseconds min, std::chrono::milliseconds max, std::uint64_t seed)
    : min_(std::max(min, std::chrono::milliseconds(1))), max_(std::max(max, min_)), random_(seed) {}

std::chrono::milliseconds Backoff::next() {
    const int exponent = std::min(attempt_, 30);
    ++attempt_;
    const auto ceiling = std::min<std::int64_t>(max_.count(), min_.count() << std::min(exponent, 20));
    const std::int64_t floor = std::max<std::int64_t>(min_.count(), ceiling / 2);
    if (ceiling <= floor) {
        return std::chrono::milliseconds(floor);
    }
    std::uniform_int_distribution<std::int64_t> pick(floor, ceiling);
    return std::chrono::milliseconds(pick(random_));
}

}  // namespace realtime
