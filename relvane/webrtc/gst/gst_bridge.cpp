#include "relvane/webrtc/gst/gst_bridge.h"

#include <QMetaObject>

namespace relvane::gst {

BridgePtr Bridge::create(QObject *target) {
    BridgePtr bridge(new Bridge(target));
    bridge->receiver_ = new BridgeReceiver(bridge, target);
    return bridge;
}

void Bridge::enqueue(Closure closure) {
    const Locked lock(*this);
    if (!receiver_) {
        return;
    }
    queue_.push_back(std::move(closure));
    // By name: the posted event is built inside Qt and holds nothing this thread wrote.
    QMetaObject::invokeMethod(receiver_, "runNext", Qt::QueuedConnection);
}

Bridge::Locked::Locked(Bridge &bridge) : bridge_(bridge) {
    bridge_.mutex_.lock();
#ifdef RELVANE_TSAN_HANDOVER
    __tsan_acquire(&bridge_.queue_);
#endif
}

Bridge::Locked::~Locked() {
#ifdef RELVANE_TSAN_HANDOVER
    __tsan_release(&bridge_.queue_);
#endif
    bridge_.mutex_.unlock();
}

void Bridge::detach() {
    std::deque<Closure> dropped;
    {
        const Locked lock(*this);
        target_ = nullptr;
        receiver_ = nullptr;
        dropped.swap(queue_);
    }
}

void Bridge::runNext() {
    Closure closure;
    QObject *target = nullptr;
    {
        const Locked lock(*this);
        if (!target_ || queue_.empty()) {
            return;
        }
        target = target_;
        closure = std::move(queue_.front());
        queue_.pop_front();
    }
    closure(target);
}

void BridgeReceiver::runNext() {
    // The closure may destroy the target and with it this receiver: hold the bridge, and
    // touch nothing of this object afterwards.
    const BridgePtr bridge = bridge_;
    bridge->runNext();
}

}  // namespace relvane::gst
