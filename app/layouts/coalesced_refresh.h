#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// Runs a view's refresh at most once per event-loop turn, however many states arrived.
class CoalescedRefresh {
public:
    CoalescedRefresh(QObject *owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh)) {}

    void schedule() {
        if (pending_ || !owner_) {
            return;
        }
        pending_ = true;
        QTimer::singleShot(0, owner_, [this] {
            pending_ = false;
            refresh_();
        });
    }

private:
    QPointer<QObject> owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};
