#pragma once

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <list>
#include <memory>

// The call engine's timed waits (the pause before a reconciliation, a rebuild's pause, the
// second ready signal). Closing the engine ends every wait still running, so that no
// handler stays suspended, holding its call, after the engine has gone.
class VoipPauses {
public:
    VoipPauses() = default;
    VoipPauses(const VoipPauses &) = delete;
    VoipPauses &operator=(const VoipPauses &) = delete;
    ~VoipPauses();

    // Waits `duration` on the event loop (zero or less: at once). True when the time ran
    // out, false when the waits were closed (before or during the wait).
    QCoro::Task<bool> pause(std::chrono::milliseconds duration);
    // Resumes every running wait now (each sees false), and makes later ones return false.
    void closeAll();

private:
    struct Wait {
        Wait(VoipPauses &pauses, std::chrono::milliseconds length)
            : owner(pauses), duration(length), timer(std::make_unique<QTimer>()) {}
        // Moved before it suspends only (it is listed at suspension).
        Wait(Wait &&) = default;
        // A handler destroyed while it waits leaves no trace behind.
        ~Wait() { owner.forget(this); }

        VoipPauses &owner;
        std::chrono::milliseconds duration;
        std::unique_ptr<QTimer> timer;
        std::coroutine_handle<> waiter;
        bool ranOut = false;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume() const noexcept { return ranOut; }
    };
    void finish(Wait *wait, bool ranOut);
    void forget(Wait *wait);

    std::list<Wait *> waits_;
    bool closed_ = false;
};
