/*
 * Runs the injected steps once per sign-in, gated by start() and the auth cubit's state. run()
 * starts three steps together and awaits them all; only when none threw does it fire the resync
 * without awaiting it. The first failure is printed and reported as runFinished(false).
 */
#include "platform/desktop/desktop_session_steps.h"

#include <vector>

#include "data/api/api_exceptions.h"
#include "engine/debug_print.h"

namespace {

void printFailure(const std::exception_ptr &failure) {
    debugPrint(QStringLiteral("DesktopLayout: bootstrap failed: ") + describeError(failure));
}

// An unset step completes at once, so any of the four may be left empty.
QCoro::Task<void> orNothing(const std::function<QCoro::Task<void>()> &step) {
    if (step) {
        co_await step();
    }
}

}  // namespace

DesktopSessionSteps::DesktopSessionSteps(Steps steps, QPointer<Cubit<AuthState>> auth, QObject *parent)
    : QObject(parent), steps_(std::move(steps)), auth_(std::move(auth)) {
    if (auth_) {
        connect(auth_.data(), &CubitBase::stateChanged, this, &DesktopSessionSteps::onAuthChanged);
    }
}

void DesktopSessionSteps::start() {
    started_ = true;
    runIfDue();
}

void DesktopSessionSteps::onAuthChanged() {
    if (auth_ && !auth_->state().isLoggedIn) {
        ranThisSignIn_ = false;  // the next sign-in runs the steps again
        return;
    }
    runIfDue();
}

void DesktopSessionSteps::runIfDue() {
    if (!started_ || ranThisSignIn_ || !auth_ || !auth_->state().isLoggedIn) {
        return;
    }
    ranThisSignIn_ = true;
    ++runs_;
    run();  // never throws; the task runs on by itself
}

QCoro::Task<void> DesktopSessionSteps::run() {
    // The object may be destroyed while the steps are awaited; the guard keeps the emits from
    // touching it then.
    QPointer<DesktopSessionSteps> self(this);
    std::vector<QCoro::Task<void>> running;
    // QCoro tasks start when created, so all three run together; the loop then awaits each, and
    // one failing still waits for the rest.
    running.push_back(orNothing(steps_.activateConversations));
    running.push_back(orNothing(steps_.updateDevice));
    running.push_back(orNothing(steps_.syncLocale));
    std::exception_ptr failure;
    for (QCoro::Task<void> &step : running) {
        try {
            co_await std::move(step);
        } catch (...) {
            // Only the first failure is kept and printed.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        printFailure(failure);
        Q_EMIT runFinished(false);
        co_return;
    }
    resync();
    Q_EMIT runFinished(true);
}

QCoro::Task<void> DesktopSessionSteps::resync() {
    try {
        co_await orNothing(steps_.forceResync);
    } catch (...) {
        printFailure(std::current_exception());
    }
}
