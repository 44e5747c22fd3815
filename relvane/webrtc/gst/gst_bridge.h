#pragma once

#include <QObject>

#include <glib-object.h>

#if defined(__SANITIZE_THREAD__) && __has_include(<sanitizer/tsan_interface.h>)
#include <sanitizer/tsan_interface.h>
#define RELVANE_TSAN_HANDOVER 1
#endif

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

    // Holds the mutex and tells ThreadSanitizer of the hand-over it orders. The lock alone was
    // not enough for it here: it reported the queue, touched only under the lock, as raced
    // between a data channel's callback and the Qt thread, saying the lock had been destroyed
    // while the bridge still lived. It changes nothing in other builds.
    class Locked {
    public:
        explicit Locked(Bridge &bridge);
        ~Locked();
        Locked(const Locked &) = delete;
        Locked &operator=(const Locked &) = delete;

    private:
        Bridge &bridge_;
    };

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

// User data that GStreamer keeps for a callback (a signal's, a promise's, the bus handler's):
// built on the Qt thread, read on whichever GStreamer thread runs the callback and freed on
// whichever thread drops it. GStreamer and GLib hand it over under their own locks, which
// ThreadSanitizer does not see (they are not instrumented), so the data tells it of each
// hand-over: published once built and after each read, received before each read and before
// it is freed. It changes nothing in other builds.
template <typename T>
class CallbackData {
public:
    explicit CallbackData(T value) : value_(std::move(value)) { publish(); }
    ~CallbackData() { receive(); }
    CallbackData(const CallbackData &) = delete;
    CallbackData &operator=(const CallbackData &) = delete;

    T value() const {
        receive();
        T copy = value_;
        publish();
        return copy;
    }

private:
    void publish() const {
#ifdef RELVANE_TSAN_HANDOVER
        __tsan_release(const_cast<CallbackData *>(this));
#endif
    }
    void receive() const {
#ifdef RELVANE_TSAN_HANDOVER
        __tsan_acquire(const_cast<CallbackData *>(this));
#endif
    }

    T value_;
};

// User data for g_signal_connect_data and the bus handler: a reference to the bridge that
// GLib frees.
using BridgeData = CallbackData<BridgePtr>;
inline gpointer bridgeData(const BridgePtr &bridge) {
    return new BridgeData(bridge);
}
inline void freeBridgeData(gpointer data, GClosure * = nullptr) {
    delete static_cast<BridgeData *>(data);
}
inline void freeBridgeDataNotify(gpointer data) {
    delete static_cast<BridgeData *>(data);
}
// The reference stays valid once the copy is gone: the data itself holds the bridge.
inline Bridge &bridgeOf(gpointer data) {
    return *static_cast<BridgeData *>(data)->value();
}

}  // namespace relvane::gst
