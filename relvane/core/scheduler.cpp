#include "relvane/core/scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QTimer>

namespace relvane {
namespace {

class QtScheduler final : public Scheduler {
public:
    TimerId schedule(Millis delay, QObject *context, std::function<void()> callback) override {
        const TimerId id = ++next_;
        auto *timer = new QTimer();
        timer->setSingleShot(true);
        timers_.insert(id, timer);
        QPointer<QObject> guard(context);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, guard, callback = std::move(callback)]() {
            QTimer *t = timers_.take(id);
            if (t) {
                t->deleteLater();
            }
            if (guard) {
                callback();
            }
        });
        timer->start(delay);
        return id;
    }

    void cancel(TimerId id) override {
        if (QTimer *timer = timers_.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

private:
    QHash<TimerId, QTimer *> timers_;
    TimerId next_ = 0;
};

}  // namespace

std::shared_ptr<Scheduler> Scheduler::system() {
    static std::shared_ptr<Scheduler> scheduler = std::make_shared<QtScheduler>();
    return scheduler;
}

void PeriodicTimer::start(std::shared_ptr<Scheduler> scheduler, Millis interval, QObject *context,
                          std::function<void()> tick) {
    stop();
    scheduler_ = std::move(scheduler);
    interval_ = interval;
    context_ = context;
    tick_ = std::move(tick);
    active_ = true;
    arm();
}

void PeriodicTimer::arm() {
    std::weak_ptr<int> generation = generation_;
    const int current = *generation_;
    id_ = scheduler_->schedule(interval_, context_, [this, generation, current]() {
        auto alive = generation.lock();
        if (!alive || *alive != current || !active_) {
            return;
        }
        id_ = 0;
        arm();  // re-arm first: the tick may stop the timer
        auto tick = tick_;
        tick();
    });
}

void PeriodicTimer::stop() {
    if (!active_) {
        return;
    }
    active_ = false;
    ++*generation_;
    if (id_ != 0 && scheduler_) {
        scheduler_->cancel(id_);
    }
    id_ = 0;
}

void SingleShot::start(std::shared_ptr<Scheduler> scheduler, Millis delay, QObject *context,
                       std::function<void()> callback) {
    cancel();
    scheduler_ = std::move(scheduler);
    id_ = scheduler_->schedule(delay, context, [this, callback = std::move(callback)]() {
        id_ = 0;
        callback();
    });
}

void SingleShot::cancel() {
    if (id_ != 0 && scheduler_) {
        scheduler_->cancel(id_);
    }
    id_ = 0;
}

}  // namespace relvane
