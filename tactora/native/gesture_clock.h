#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

namespace tactora_native {

// Time as the gestures see it: their pauses and the wheel's idle reset.
class GestureClock {
public:
    virtual ~GestureClock() = default;
    virtual void sleepFor(qint64 milliseconds) = 0;
    virtual qint64 nowMs() = 0;
};

// Real pauses that can be cut short: once `interrupt` is called (from any thread),
// every running and later pause returns at once, so a gesture finishes its remaining
// steps (releasing what it pressed) without waiting and the thread can stop.
class InterruptibleClock final : public GestureClock {
public:
    void sleepFor(qint64 milliseconds) override;
    qint64 nowMs() override;
    void interrupt();
    bool interrupted() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool interrupted_ = false;
};

}  // namespace tactora_native
