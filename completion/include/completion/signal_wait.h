#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

// Waits for the next emission of a signal: `co_await nextSignal(object, &Class::signal)`,
// or with a cap, `co_await nextSignal(object, &Class::signal, cap)`. The coroutine resumes
// from the event loop of the thread that waits, never inside the emitter and never on the
// sender's thread when the sender lives in another one.
//
// Each emission reaches the wait through a call posted to the event loop. A second
// emission in the same turn, or one posted before the waiting coroutine went away, is still
// delivered after the wait ended: here it finds the wait's shared state marked as ended and
// does nothing (QCoro 0.8's own signal wait resumes, and so writes into, the awaiter that
// is gone by then).
//
// What the wait gives back:
//   no arguments     true when the signal came; false when the cap struck first or the
//                    sender was destroyed
//   arguments        the argument (a tuple of them when several); empty when the cap struck
//                    first or the sender was destroyed
// A sender gone before the wait starts, or a cap of zero or less, ends the wait at once.
// A sender destroyed during the wait ends it, empty; one that emits and is destroyed in the
// same turn ends it with that emission. A sender in another thread must outlive the start
// of the wait, as for any connection made to it.
namespace signal_wait_detail {

template <typename... Args>
struct Value {
    using type = std::tuple<std::decay_t<Args>...>;
};
template <typename Arg>
struct Value<Arg> {
    using type = std::decay_t<Arg>;
};

template <typename... Args>
struct State {
    std::coroutine_handle<> waiting;
    bool ended = false;
    bool signalled = false;
    std::optional<typename Value<Args...>::type> value;
    std::array<QMetaObject::Connection, 2> connections;  // the signal, the sender's end

    void end() {
        ended = true;
        for (const QMetaObject::Connection &connection : connections) {
            QObject::disconnect(connection);
        }
    }
    // Resumes the waiting coroutine once; every later call is a no-op.
    void finish() {
        if (ended) {
            return;
        }
        end();
        if (waiting) {
            std::exchange(waiting, nullptr).resume();
        }
    }
};

}  // namespace signal_wait_detail

template <typename Sender, typename... Args>
class SignalWait {
public:
    using Signal = void (Sender::*)(Args...);

    SignalWait(Sender *sender, Signal signal, std::optional<std::chrono::milliseconds> cap)
        : sender_(sender), signal_(signal), cap_(cap) {}
    // Moved only before it waits (the compiler may move it into the coroutine's frame).
    SignalWait(SignalWait &&) noexcept = default;
    SignalWait &operator=(SignalWait &&) = delete;
    // The coroutine's frame goes with the wait: nothing may resume it afterwards.
    ~SignalWait() {
        if (state_) {
            state_->waiting = nullptr;
            state_->end();
        }
    }

    bool await_ready() const noexcept { return sender_.isNull() || (cap_ && *cap_ <= std::chrono::milliseconds{0}); }

    void await_suspend(std::coroutine_handle<> waiting) {
        state_->waiting = waiting;
        // The posted calls run on this thread's loop (the receiver lives here) and hold the
        // state, not the wait: one that arrives after the wait ended reads a live state that
        // says so. The receiver is not the sender, so that a call posted just before the
        // sender's end is still delivered.
        receiver_ = std::make_unique<QObject>();
        const std::shared_ptr<State> state = state_;
        state_->connections[0] = QObject::connect(
            sender_.data(), signal_, receiver_.get(),
            [state](const std::decay_t<Args> &...args) {
                if (state->ended) {
                    return;
                }
                if constexpr (sizeof...(Args) > 0) {
                    state->value.emplace(args...);
                }
                state->signalled = true;
                state->finish();
            },
            Qt::QueuedConnection);
        state_->connections[1] = QObject::connect(
            sender_.data(), &QObject::destroyed, receiver_.get(), [state] { state->finish(); }, Qt::QueuedConnection);
        if (cap_) {
            timer_ = std::make_unique<QTimer>();
            timer_->setSingleShot(true);
            timer_->setTimerType(Qt::PreciseTimer);  // a coarse timer may strike up to 5 % early
            QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [state] { state->finish(); });
            timer_->start(*cap_);
        }
    }

    auto await_resume() {
        if constexpr (sizeof...(Args) > 0) {
            return std::move(state_->value);
        } else {
            return state_->signalled;
        }
    }

private:
    using State = signal_wait_detail::State<Args...>;

    QPointer<Sender> sender_;
    Signal signal_;
    std::optional<std::chrono::milliseconds> cap_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::unique_ptr<QObject> receiver_;
    std::unique_ptr<QTimer> timer_;
};

template <typename Sender, typename Base, typename... Args>
requires std::is_base_of_v<Base, Sender> SignalWait<Base, Args...> nextSignal(Sender *sender,
                                                                              void (Base::*signal)(Args...)) {
    return SignalWait<Base, Args...>(sender, signal, std::nullopt);
}

template <typename Sender, typename Base, typename... Args>
requires std::is_base_of_v<Base, Sender> SignalWait<Base, Args...> nextSignal(Sender *sender,
                                                                              void (Base::*signal)(Args...),
                                                                              std::chrono::milliseconds cap) {
    return SignalWait<Base, Args...>(sender, signal, cap);
}
