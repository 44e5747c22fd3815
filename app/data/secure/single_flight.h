#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class FlightLanded : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void landed();
};

// Collapses concurrent runs of one asynchronous step into one: a call while a run is in
// flight waits for that run and gets its result (or its error). Use on one thread.
template <typename T>
class SingleFlight {
public:
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
        std::shared_ptr<Flight> flight = *current_;
        if (!flight) {
            flight = std::make_shared<Flight>();
            *current_ = flight;
            fly(flight, start(), current_);
        }
        if (!flight->done) {
            co_await qCoro(&flight->signal, &FlightLanded::landed);
        }
        if (flight->error) {
            std::rethrow_exception(flight->error);
        }
        T result = *flight->value;  // a copy: co_return of an lvalue moves from it (QCoro 0.8)
        co_return result;
    }

    bool inFlight() const { return *current_ != nullptr; }

private:
    struct Flight {
        FlightLanded signal;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    using Slot = std::shared_ptr<std::shared_ptr<Flight>>;

    // Owns nothing of the SingleFlight object, so it may outlive it.
    static QCoro::Task<void> fly(std::shared_ptr<Flight> flight, QCoro::Task<T> task, Slot slot) {
        try {
            flight->value.emplace(co_await std::move(task));
        } catch (...) {
            flight->error = std::current_exception();
        }
        flight->done = true;
        if (*slot == flight) {
            slot->reset();  // the next call starts a new run
        }
        Q_EMIT flight->signal.landed();
    }

    Slot current_ = std::make_shared<std::shared_ptr<Flight>>();
};
