#include "realtime/long_timer.h"

#include <algorithm>

namespace realtime {

LongTimer::LongTimer(QObject *parent, std::chrono::milliseconds step)
    : QObject(parent), step_(std::clamp(step, std::chrono::milliseconds(1), kDefaultStep)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, &LongTimer::onWake);
}

void LongTimer::start(std::chrono::milliseconds delay) {
    deadline_ = QDeadlineTimer(std::max(delay, std::chrono::milliseconds(0)));
    arm();
}

void LongTimer::stop() {
    timer_.stop();
}

std::chrono::milliseconds LongTimer::remainingTime() const {
    if (!timer_.isActive()) {
        return std::chrono::milliseconds(-1);
    }
    return std::chrono::milliseconds(deadline_.remainingTime());
}

void LongTimer::arm() {
    const std::chrono::milliseconds left(std::max<qint64>(0, deadline_.remainingTime()));
    timer_.start(std::min(left, step_));
}

void LongTimer::onWake() {
    if (!deadline_.hasExpired()) {
        arm();  // an intermediate step of a long wait
        return;
    }
    Q_EMIT timeout();
}

}  // namespace realtime
