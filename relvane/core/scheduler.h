#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace relvane {

using Millis = std::chrono::milliseconds;

// Where the gateway client's timers come from. The real one runs on the Qt event loop;
// tests inject a manual one and move time forward themselves.
class Scheduler {
public:
    using TimerId = std::uint64_t;
    virtual ~Scheduler() = default;

    // Runs `callback` once after `delay` unless cancelled first, and never after `context`
    // has been destroyed.
    virtual TimerId schedule(Millis delay, QObject *context, std::function<void()> callback) = 0;
    virtual void cancel(TimerId id) = 0;
    // Milliseconds since the epoch, on this scheduler's clock.
    virtual qint64 nowMs() const = 0;

    // The process-wide scheduler on the Qt event loop.
    static std::shared_ptr<Scheduler> system();
};

// A timer that repeats on a Scheduler until stopped or destroyed.
class PeriodicTimer {
public:
    PeriodicTimer() = default;
    ~PeriodicTimer() { stop(); }
    PeriodicTimer(const PeriodicTimer &) = delete;
    PeriodicTimer &operator=(const PeriodicTimer &) = delete;

    void start(std::shared_ptr<Scheduler> scheduler, Millis interval, QObject *context, std::function<void()> tick);
    void stop();
    bool isActive() const { return active_; }

private:
    void arm();

    std::shared_ptr<Scheduler> scheduler_;
    Millis interval_{0};
    QPointer<QObject> context_;
    std::function<void()> tick_;
    Scheduler::TimerId id_ = 0;
    bool active_ = false;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

// A one-shot timer on a Scheduler that is cancelled when it goes out of scope.
class SingleShot {
public:
    SingleShot() = default;
    ~SingleShot() { cancel(); }
    SingleShot(const SingleShot &) = delete;
    SingleShot &operator=(const SingleShot &) = delete;

    void start(std::shared_ptr<Scheduler> scheduler, Millis delay, QObject *context, std::function<void()> callback);
    void cancel();
    bool isActive() const { return id_ != 0; }

private:
    std::shared_ptr<Scheduler> scheduler_;
    Scheduler::TimerId id_ = 0;
};

}  // namespace relvane
