#include "gesture_clock.h"

#include <chrono>

namespace tactora_native {

void InterruptibleClock::sleepFor(qint64 milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return interrupted_; });
}

qint64 InterruptibleClock::nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void InterruptibleClock::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

bool InterruptibleClock::interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

}  // namespace tactora_native
