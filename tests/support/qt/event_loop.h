#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

// Runs the event loop until the condition holds or the deadline passes.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the event loop until it has nothing left to do at once: every posted event and queued
// call has run, every timer already due has fired, and so has whatever they posted in turn;
// timers due later stay pending. The point where a test checks that nothing more happens once
// the code under test has settled. False when work kept coming until the deadline.
inline bool drainEvents(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Counts what the loop delivers: a pass that delivers nothing finds the loop idle.
    struct Deliveries : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *) override {
            ++count;
            return false;
        }
    } deliveries;
    QCoreApplication::instance()->installEventFilter(&deliveries);
    QDeadlineTimer deadline(timeout);
    int before = -1;
    while (deliveries.count != before && !deadline.hasExpired()) {
        before = deliveries.count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::instance()->removeEventFilter(&deliveries);
    return deliveries.count == before;
}

// Runs the event loop for a while (lets timers and queued calls fire).
inline void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace detail {
template <typename T>
struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

// Shares the outcome with the caller: a task that outlives a timed-out await still
// writes into live memory.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            out->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
}  // namespace detail

// Awaits a task from plain test code, running the event loop meanwhile; rethrows its
// error, and throws when it does not finish in time. (QCoro::waitFor does not return
// when the task throws.)
template <typename T>
T await(QCoro::Task<T> &&task, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::capture<T>(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeout)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

}  // namespace testing_support
