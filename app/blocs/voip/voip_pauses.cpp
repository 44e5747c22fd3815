/*
 * Timed waits on the Qt event loop that can all be released at once. pause() suspends the caller
 * on a Wait registered in waits_. Either its single-shot timer finishes it with true, or
 * closeAll() finishes it with false. A Wait destroyed early removes itself from the list.
 */
#include "blocs/voip/voip_pauses.h"

VoipPauses::~VoipPauses() {
    closeAll();
}

QCoro::Task<bool> VoipPauses::pause(std::chrono::milliseconds duration) {
    if (closed_) {
        co_return false;
    }
    if (duration.count() <= 0) {
        co_return true;
    }
    co_return co_await Wait{*this, duration};
}

void VoipPauses::Wait::await_suspend(std::coroutine_handle<> handle) {
    waiter = handle;
    owner.waits_.push_back(this);
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [this] { owner.finish(this, true); });
    timer->start(duration);
}

void VoipPauses::forget(Wait *wait) {
    waits_.remove(wait);
}

// The wait is unlisted and its timer stopped before resume(). After resuming, it must not be
// touched.
void VoipPauses::finish(Wait *wait, bool ranOut) {
    forget(wait);
    wait->timer->stop();
    wait->ranOut = ranOut;
    // The resumed handler may end and free the wait (and its timer) before this returns.
    wait->waiter.resume();
}

void VoipPauses::closeAll() {
    closed_ = true;
    while (!waits_.empty()) {
        finish(waits_.front(), false);
    }
}
