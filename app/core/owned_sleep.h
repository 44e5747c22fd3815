#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

// A pause that ends early when its owner is destroyed, so a coroutine paused on behalf
// of an object never outlives it suspended (QCoro::sleepFor knows no owner). The caller
// checks the owner's liveness after it, as after any await.
class OwnedSleep {
public:
    OwnedSleep(QObject *owner, std::chrono::milliseconds duration) : owner_(owner), duration_(duration) {}

    bool await_ready() const noexcept { return owner_.isNull() || duration_.count() <= 0; }
    void await_suspend(std::coroutine_handle<> awaiter) {
        // The timer is every connection's context: they all end with this awaiter.
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        auto end = [this, awaiter] {
            timer_->stop();
            if (owner_) {
                QObject::disconnect(owner_, nullptr, timer_.get(), nullptr);
            }
            awaiter.resume();
        };
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), end);
        QObject::connect(owner_, &QObject::destroyed, timer_.get(), end);
        timer_->start(duration_);
    }
    void await_resume() const noexcept {}

private:
    QPointer<QObject> owner_;
    std::chrono::milliseconds duration_;
    std::unique_ptr<QTimer> timer_;
};
