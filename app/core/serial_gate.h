#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include "completion/signal_wait.h"
#include "core/time_cap.h"

#include <deque>
#include <memory>

// Lets asynchronous runs through one at a time, in the order they asked. A run that
// fails releases the gate like one that succeeds (hold a Pass for the whole run), so its
// error never reaches the runs after it.
class SerialGate {
public:
    class Pass {
    public:
        explicit Pass(std::shared_ptr<SerialGate> gate) : gate_(std::move(gate)) {}
        Pass(Pass &&other) noexcept = default;
        Pass &operator=(Pass &&) = delete;
        Pass(const Pass &) = delete;
        ~Pass() {
            if (gate_) {
                gate_->release();
            }
        }

    private:
        std::shared_ptr<SerialGate> gate_;
    };

    // Completes when every earlier run has released the gate.
    static QCoro::Task<Pass> enter(std::shared_ptr<SerialGate> gate) {
        if (!gate->busy_) {
            gate->busy_ = true;
            co_return Pass(gate);
        }
        auto turn = std::make_shared<Turn>();
        gate->waiting_.push_back(turn);
        co_await nextSignal(turn.get(), &Turn::settled);
        co_return Pass(gate);
    }

    bool isBusy() const { return busy_; }

private:
    using Turn = TimeCap::Settled;

    void release() {
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        // The next run resumes from the event loop, not inside the one that just ended.
        std::shared_ptr<Turn> next = waiting_.front();
        waiting_.pop_front();
        QTimer::singleShot(0, next.get(), [next] { Q_EMIT next->settled(); });
    }

    bool busy_ = false;
    std::deque<std::shared_ptr<Turn>> waiting_;
};
