#pragma once

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

#include "realtime/client.h"

namespace realtime {

// The client's next state, or nothing when the time-out strikes or the client is destroyed
// first: QCoro's signal awaiter never resumes once its sender is gone.
class NextState {
public:
    NextState(Client *client, std::chrono::milliseconds timeout) : client_(client), timeout_(timeout) {}

    bool await_ready() const noexcept { return client_.isNull(); }
    void await_suspend(std::coroutine_handle<> awaiter) {
        // The timer is every connection's context: they all end with this awaiter.
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        auto end = [this, awaiter](std::optional<ClientState> state) {
            timer_->stop();
            if (client_) {
                QObject::disconnect(client_, nullptr, timer_.get(), nullptr);
            }
            state_ = state;
            awaiter.resume();
        };
        // Queued, as the state change is not over when it is announced.
        QObject::connect(
            client_, &Client::stateChanged, timer_.get(), [end](ClientState state) { end(state); },
            Qt::QueuedConnection);
        QObject::connect(client_, &QObject::destroyed, timer_.get(), [end] { end(std::nullopt); });
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [end] { end(std::nullopt); });
        if (timeout_.count() > -1) {
            timer_->start(timeout_);
        }
    }
    std::optional<ClientState> await_resume() const noexcept { return state_; }

private:
    QPointer<Client> client_;
    std::chrono::milliseconds timeout_;
    std::unique_ptr<QTimer> timer_;
    std::optional<ClientState> state_;
};

}  // namespace realtime
