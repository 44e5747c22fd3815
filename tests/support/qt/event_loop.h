#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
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
