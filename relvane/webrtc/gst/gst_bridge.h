#pragma once

#include <QMetaObject>
#include <QObject>

#include <glib-object.h>

#include <memory>
#include <mutex>
#include <utility>

namespace relvane::gst {

// Carries GStreamer callbacks (which run on GStreamer's threads) back to the Qt thread of
// one object. The callback copies what it needs and posts a closure; the closure runs only
// while the object lives, because `detach` (called first thing in the object's destructor)
// stops further posts and Qt drops queued calls whose context object is gone.
class Bridge {
public:
    explicit Bridge(QObject *target) : target_(target) {}

    // Posts `closure(target)` to the target's thread; `T` is the target's type.
    template <typename T, typename F>
    void post(F &&closure) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (target_) {
            QObject *target = target_;
            QMetaObject::invokeMethod(
                target, [target, closure = std::forward<F>(closure)]() mutable { closure(static_cast<T *>(target)); },
                Qt::QueuedConnection);
        }
    }

    void detach() {
        std::lock_guard<std::mutex> lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject *target_;
};

using BridgePtr = std::shared_ptr<Bridge>;

// User data for g_signal_connect_data and promises: a reference to the bridge that GLib frees.
inline gpointer bridgeData(const BridgePtr &bridge) {
    return new BridgePtr(bridge);
}
inline void freeBridgeData(gpointer data, GClosure * = nullptr) {
    delete static_cast<BridgePtr *>(data);
}
inline void freeBridgeDataNotify(gpointer data) {
    delete static_cast<BridgePtr *>(data);
}
inline Bridge &bridgeOf(gpointer data) {
    return **static_cast<BridgePtr *>(data);
}

}  // namespace relvane::gst
