#include "ui/common/repaint_scheduler.h"

#include "core/cubit.h"

RepaintScheduler::RepaintScheduler(QObject *view, std::function<void()> refresh)
    : QObject(view), refresh_(std::move(refresh)) {}

void RepaintScheduler::follow(const CubitBase *holder) {
    if (holder != nullptr) {
        connect(holder, &CubitBase::stateChanged, this, &RepaintScheduler::markDirty);
    }
}

void RepaintScheduler::markDirty() {
    if (pending_) {
        return;
    }
    pending_ = true;
    // Queued on this object: a view deleted before the next turn takes the call with it.
    QMetaObject::invokeMethod(this, &RepaintScheduler::run, Qt::QueuedConnection);
}

void RepaintScheduler::flush() {
    run();
}

void RepaintScheduler::run() {
    if (!pending_) {
        return;  // already flushed
    }
    pending_ = false;
    if (refresh_) {
        refresh_();
    }
}
