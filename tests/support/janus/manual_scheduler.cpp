#include "manual_scheduler.h"

namespace relvane::testing {

Scheduler::TimerId ManualScheduler::schedule(Millis delay, QObject *context, std::function<void()> callback) {
    const TimerId id = ++next_;
    timers_.emplace(id, Timer{now_ + delay.count(), id, context, context != nullptr, std::move(callback)});
    return id;
}

void ManualScheduler::cancel(TimerId id) {
    timers_.erase(id);
}

std::optional<Millis> ManualScheduler::nextDelay() const {
    std::optional<qint64> earliest;
    for (const auto &[id, t] : timers_) {
        if (!earliest || t.due < *earliest) {
            earliest = t.due;
        }
    }
    if (!earliest) {
        return std::nullopt;
    }
    return Millis(*earliest - now_);
}

void ManualScheduler::advance(Millis delta) {
    const qint64 target = now_ + delta.count();
    for (;;) {
        auto best = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due <= target && (best == timers_.end() || it->second.due < best->second.due ||
                                             (it->second.due == best->second.due && it->first < best->first))) {
                best = it;
            }
        }
        if (best == timers_.end()) {
            break;
        }
        Timer timer = std::move(best->second);
        timers_.erase(best);
        now_ = std::max(now_, timer.due);
        if (!timer.hadContext || timer.context) {
            timer.callback();
        }
    }
    now_ = target;
}

}  // namespace relvane::testing
