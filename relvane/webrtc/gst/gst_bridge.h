#pragma once

#include <QObject>

#include <glib-object.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace relvane::gst {

class Bridge;
using BridgePtr = std::shared_ptr<Bridge>;

// The Bridge's foot on the target's thread: a child of the target, so it lives exactly as
// long as the target and queued calls to it are dropped with it.
class BridgeReceiver final : public QObject {
    Q_OBJECT
public:
    BridgeReceiver(BridgePtr bridge, QObject *target) : QObject(target), bridge_(std::move(bridge)) {}

    Q_INVOKABLE void runNext();

private:
    BridgePtr bridge_;
};

// Carries GStreamer callbacks (which run on GStreamer's threads) back to the Qt thread of
// one object. The callback copies what it needs and posts a closure; the closure runs only
// while the object lives, because `detach` (called first thing in the object's destructor)
// stops further posts and drops the queued ones.
//
// The closures pass from one thread to the other through the bridge's own queue and mutex,
// and the Qt event that says "run the next one" carries no data of ours: the hand-over is
// ordered by a lock this code takes, not only by the lock inside Qt's event queue.
class Bridge {
public:
    // The target must live on the calling thread; call `detach` first thing in its destructor.
    static BridgePtr create(QObject *target);

    // Posts `closure(target)` to the target's thread; `T` is the target's type.
    template <typename T, typename F>
    void post(F &&closure) {
        enqueue([closure = std::forward<F>(closure)](QObject *target) mutable { closure(static_cast<T *>(target)); });
    }

    void detach();

private:
    friend class BridgeReceiver;
    using Closure = std::function<void(QObject *)>;

    explicit Bridge(QObject *target) : target_(target) {}
    void enqueue(Closure closure);
    // Runs the oldest queued closure, on the target's thread: one per posted call, so the
    // closures keep their place among the thread's other events.
    void runNext();

    std::mutex mutex_;
    QObject *target_;
    BridgeReceiver *receiver_ = nullptr;
    std::deque<Closure> queue_;
};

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
