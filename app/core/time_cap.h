#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include "completion/signal_wait.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Races a task against a timer. When the timer wins, the caller stops waiting but
// the task goes on in the background: its result is then dropped (its errors too).
namespace TimeCap {

class Settled : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

namespace detail {

template <typename T>
struct Race {
    Settled signal;
    bool finished = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            race->value = true;
        } else {
            race->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finished = true;
    Q_EMIT race->signal.settled();
}

template <typename T>
QCoro::Task<bool> awaitRace(std::shared_ptr<Race<T>> race, std::chrono::milliseconds cap) {
    if (!race->finished) {
        co_await nextSignal(&race->signal, &Settled::settled, cap);
    }
    if (race->finished && race->error) {
        std::rethrow_exception(race->error);
    }
    co_return race->finished;
}

}  // namespace detail

// Result of the task, or nothing when the cap struck first. Errors of the task
// before the cap are rethrown.
template <typename T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::chrono::milliseconds cap) {
    auto race = std::make_shared<detail::Race<T>>();
    detail::runInto<T>(std::move(task), race);  // keeps running if we stop waiting
    const bool finished = co_await detail::awaitRace<T>(race, cap);
    if (!finished) {
        co_return std::nullopt;
    }
    co_return std::move(race->value);
}

// True when the task finished within the cap.
inline QCoro::Task<bool> within(QCoro::Task<void> task, std::chrono::milliseconds cap) {
    auto race = std::make_shared<detail::Race<void>>();
    detail::runInto<void>(std::move(task), race);
    co_return co_await detail::awaitRace<void>(race, cap);
}

}  // namespace TimeCap
