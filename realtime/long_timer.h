#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace realtime {

// A one-shot timer for waits of any length. QTimer keeps its interval in an int
// of milliseconds (about 24.8 days): a longer wait wraps around and fires at a
// wrong time or never. This one keeps a deadline and arms its QTimer for at most
// one step at a time, re-arming on every wake until the deadline has passed.
class LongTimer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultStep{std::chrono::hours(24)};

    explicit LongTimer(QObject *parent = nullptr, std::chrono::milliseconds step = kDefaultStep);

    // Restarts the wait; negative delays count as zero.
    void start(std::chrono::milliseconds delay);
    void stop();
    bool isActive() const { return timer_.isActive(); }
    // Time left until the deadline; -1 ms when not active.
    std::chrono::milliseconds remainingTime() const;

Q_SIGNALS:
    void timeout();

private:
    void arm();
    void onWake();

    std::chrono::milliseconds step_;
    QDeadlineTimer deadline_;
    QTimer timer_;
};

}  // namespace realtime
