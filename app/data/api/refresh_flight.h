#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <exception>

// One token refresh in progress, shared by every request that meets an expired token
// while it runs. It finishes once, with or without an error.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    bool isFinished() const { return finished_; }
    const std::exception_ptr &error() const { return error_; }

    void finish(std::exception_ptr error) {
        if (finished_) {
            return;
        }
        finished_ = true;
        error_ = std::move(error);
        Q_EMIT finishedSignal();
    }

    QCoro::Task<void> wait() {
        if (!finished_) {
            co_await qCoro(this, &RefreshFlight::finishedSignal);
        }
    }

Q_SIGNALS:
    void finishedSignal();

private:
    bool finished_ = false;
    std::exception_ptr error_;
};
