#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Time and timers for the typing controller, so that tests can run it in virtual time.
class TypingClock {
public:
    // A running timer; destroying it cancels it.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~TypingClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                         std::function<void()> fire) = 0;

    // The event loop's timers and a monotonic clock.
    static std::shared_ptr<TypingClock> system();
};
