#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace realtime {

// Exponential back-off with jitter: attempt n waits a random time between half
// of min·2^n and min·2^n, capped at max and never below min. Jitter keeps many
// clients from coming back at the same instant after a server restart.
class Backoff {
public:
    Backoff(std::chrono::milliseconds min, std::chrono::milliseconds max, std::uint64_t seed = std::random_device{}());

    std::chrono::milliseconds next();
    void reset() { attempt_ = 0; }
    int attempts() const { return attempt_; }

private:
    std::chrono::milliseconds min_;
    std::chrono::milliseconds max_;
    int attempt_ = 0;
    std::mt19937_64 random_;
};

}  // namespace realtime
