#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "completion/completion.h"

// Collapses concurrent runs of one asynchronous step into one: a call while a run is in
// flight waits for that run and gets its result (or its error); the call after it ends
// starts a new run. Use on one thread.
template <typename T>
class SingleFlight {
public:
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
        Completion<T> flight;
        if (*current_) {
            flight = **current_;
        } else {
            *current_ = flight;
            fly(flight, start(), current_);
        }
        T result = co_await flight;  // a local: co_return of an lvalue moves from it (QCoro 0.8)
        co_return result;
    }

    bool inFlight() const { return current_->has_value(); }

private:
    using Slot = std::shared_ptr<std::optional<Completion<T>>>;

    // Owns nothing of the SingleFlight object, so it may outlive it.
    static QCoro::Task<void> fly(Completion<T> flight, QCoro::Task<T> task, Slot slot) {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        if (*slot == flight) {
            slot->reset();  // cleared first: a waiter that calls again starts a new run
        }
        if (error) {
            flight.fail(error);
        } else {
            flight.complete(std::move(*value));
        }
    }

    Slot current_ = std::make_shared<std::optional<Completion<T>>>();
};
