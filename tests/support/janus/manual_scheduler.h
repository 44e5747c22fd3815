#pragma once

#include <QPointer>

#include <map>

#include "relvane/core/scheduler.h"

namespace relvane::testing {

// A scheduler whose time moves only when the test says so; timers fire in time order.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(qint64 startMs = 1'700'000'000'000) : now_(startMs) {}

    TimerId schedule(Millis delay, QObject *context, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    qint64 nowMs() const override { return now_; }

    // Moves time forward by `delta`, firing every timer that falls due on the way.
    void advance(Millis delta);
    // Fires timers due now (zero-delay timers) without moving time.
    void runDue() { advance(Millis(0)); }
    int pendingTimers() const { return static_cast<int>(timers_.size()); }
    // Delay of the earliest pending timer from now, if any.
    std::optional<Millis> nextDelay() const;

private:
    struct Timer {
        qint64 due;
        TimerId id;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> callback;
    };
    qint64 now_;
    TimerId next_ = 0;
    std::map<TimerId, Timer> timers_;
};

}  // namespace relvane::testing
