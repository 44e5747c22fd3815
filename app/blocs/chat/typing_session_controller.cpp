#include "blocs/chat/typing_session_controller.h"

#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <optional>

#include "core/detached.h"

namespace {

class SystemTimer : public TypingClock::Timer {
public:
    SystemTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> fire) {
        timer_.setSingleShot(!repeating);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
        timer_.start(interval);
    }

private:
    QTimer timer_;
};

class SystemClock : public TypingClock {
public:
    SystemClock() { elapsed_.start(); }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(elapsed_.elapsed()); }
    std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                 std::function<void()> fire) override {
        return std::make_unique<SystemTimer>(interval, repeating, std::move(fire));
    }

private:
    QElapsedTimer elapsed_;
};

}  // namespace

std::shared_ptr<TypingClock> TypingClock::system() {
    return std::make_shared<SystemClock>();
}

struct TypingSessionController::Core : std::enable_shared_from_this<Core> {
    struct Step {
        bool isTyping = false;
        quint64 generation = 0;  // for true notices
    };

    Send send;
    std::shared_ptr<TypingClock> clock;
    Timing timing;
    quint64 generation = 0;
    bool typing = false;
    bool disposed = false;
    std::optional<std::chrono::milliseconds> lastTrue;  // when the last true notice completed
    std::unique_ptr<TypingClock::Timer> idleTimer;
    std::unique_ptr<TypingClock::Timer> heartbeat;
    std::deque<Step> chain;
    bool draining = false;

    void resetIdleTimer() {
        const std::weak_ptr<Core> weak = weak_from_this();
        idleTimer = clock->start(timing.idleTimeout, false, [weak] {
            if (const auto core = weak.lock(); core && core->typing) {
                core->stop();
            }
        });
        heartbeat.reset();
        if (typing && !disposed) {
            heartbeat = clock->start(timing.refreshInterval, true, [weak] {
                const auto core = weak.lock();
                if (!core) {
                    return;
                }
                if (core->typing && !core->disposed) {
                    core->considerRefresh();
                } else {
                    core->heartbeat.reset();
                }
            });
        }
    }

    void considerRefresh() {
        if (!typing || disposed) {
            return;
        }
        if (!lastTrue || clock->now() - *lastTrue >= timing.refreshInterval) {
            queue({true, generation});
        }
    }

    void stop() {
        if (disposed) {
            return;
        }
        endTyping();
    }

    void endTyping() {
        idleTimer.reset();
        heartbeat.reset();
        if (typing) {
            typing = false;
            ++generation;
            // At once, and again after whatever is queued, so that a late true is undone.
            Detached::run(sendFalse(shared_from_this()), QStringLiteral("typing notice"));
            queue({false, generation});
        }
    }

    void queue(Step step) {
        chain.push_back(step);
        if (!draining) {
            Detached::run(drain(shared_from_this()), QStringLiteral("typing notices"));
        }
    }

    static QCoro::Task<void> drain(std::shared_ptr<Core> self) {
        self->draining = true;
        while (!self->chain.empty()) {
            const Step step = self->chain.front();
            self->chain.pop_front();
            if (step.isTyping) {
                co_await sendTrue(self, step.generation);
            } else {
                co_await sendFalse(self);
            }
        }
        self->draining = false;
    }

    static QCoro::Task<void> sendTrue(std::shared_ptr<Core> self, quint64 generation) {
        if (self->disposed || generation != self->generation || !self->typing) {
            co_return;
        }
        if (self->lastTrue && self->clock->now() - *self->lastTrue < self->timing.minimumGap) {
            co_return;
        }
        co_await deliver(self, true);
        self->lastTrue = self->clock->now();
        if (generation != self->generation || !self->typing) {
            co_await deliver(self, false);
        }
    }

    static QCoro::Task<void> sendFalse(std::shared_ptr<Core> self) { co_await deliver(self, false); }

    // A failed notice is dropped: typing indicators are best effort.
    static QCoro::Task<void> deliver(std::shared_ptr<Core> self, bool isTyping) {
        try {
            co_await self->send(isTyping);
        } catch (...) {
        }
    }
};

TypingSessionController::TypingSessionController(Send send, std::shared_ptr<TypingClock> clock, Timing timing)
    : core_(std::make_shared<Core>()) {
    core_->send = std::move(send);
    core_->clock = std::move(clock);
    core_->timing = timing;
}

TypingSessionController::~TypingSessionController() {
    // The other side learns that typing ended even when nobody disposed of us.
    dispose();
}

void TypingSessionController::onTextChanged(bool hasText) {
    Core &core = *core_;
    if (core.disposed) {
        return;
    }
    if (!hasText) {
        if (core.typing) {
            core.stop();
        }
        return;
    }
    if (!core.typing) {
        core.typing = true;
        ++core.generation;
        core.queue({true, core.generation});
    } else {
        core.considerRefresh();
    }
    core.resetIdleTimer();
}

void TypingSessionController::stop() {
    core_->stop();
}

void TypingSessionController::dispose() {
    if (core_->disposed) {
        return;
    }
    // Typing ends with a false notice; only true notices stop with disposal.
    core_->endTyping();
    core_->disposed = true;
}

bool TypingSessionController::isTyping() const {
    return core_->typing;
}

bool TypingSessionController::isDisposed() const {
    return core_->disposed;
}
