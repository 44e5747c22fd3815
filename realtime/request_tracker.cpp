#include "realtime/request_tracker.h"

#include <QPointer>

namespace realtime {

RequestTracker::RequestTracker(std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), timeout_(timeout) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, &RequestTracker::expire);
}

quint32 RequestTracker::add(Request request) {
    quint32 id = nextId_++;
    if (id == 0) {  // 0 marks pushes; skip it when the counter wraps
        id = nextId_++;
    }
    pending_.insert(id, std::move(request));
    order_.emplace_back(QDeadlineTimer(timeout_), id);
    if (!timer_.isActive()) {
        arm();
    }
    return id;
}

std::optional<RequestTracker::Request> RequestTracker::take(quint32 id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) {
        return std::nullopt;
    }
    Request request = std::move(it.value());
    pending_.erase(it);
    if (pending_.isEmpty()) {
        order_.clear();
        timer_.stop();
    }
    return request;
}

void RequestTracker::clear() {
    pending_.clear();
    order_.clear();
    timer_.stop();
}

void RequestTracker::arm() {
    while (!order_.empty() && !pending_.contains(order_.front().second)) {
        order_.pop_front();
    }
    if (order_.empty()) {
        return;
    }
    timer_.start(std::max<qint64>(0, order_.front().first.remainingTime()));
}

void RequestTracker::expire() {
    while (!order_.empty() && order_.front().first.hasExpired()) {
        const quint32 id = order_.front().second;
        order_.pop_front();
        if (auto request = take(id)) {
            QPointer<RequestTracker> self(this);
            Q_EMIT timedOut(id, *request);
            if (!self) {
                return;
            }
        }
    }
    arm();
}

}  // namespace realtime
