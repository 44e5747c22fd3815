#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

#include "blocs/auth/auth_state.h"
#include "core/cubit.h"

// The work that starts when the signed-in area opens: activate the conversations (their
// channels also carry incoming calls), register the device and report the locale, all
// three together; once all three succeeded, re-register the reachability token without
// waiting for it. It runs once per sign-in: at start() when a client is signed in, else
// at the next sign-in; never while signed out. Failures are printed, never shown.
class DesktopSessionSteps : public QObject {
    Q_OBJECT
public:
    struct Steps {
        std::function<QCoro::Task<void>()> activateConversations;
        std::function<QCoro::Task<void>()> updateDevice;
        std::function<QCoro::Task<void>()> syncLocale;
        std::function<QCoro::Task<void>()> forceResync;
    };

    DesktopSessionSteps(Steps steps, QPointer<Cubit<AuthState>> auth, QObject *parent = nullptr);

    // Called once the layout has shown its first frame.
    void start();

    int runCount() const { return runs_; }

Q_SIGNALS:
    // A run's awaited steps have ended; `ok` is false when one of them failed.
    void runFinished(bool ok);

private:
    void onAuthChanged();
    void runIfDue();
    QCoro::Task<void> run();
    QCoro::Task<void> resync();

    Steps steps_;
    QPointer<Cubit<AuthState>> auth_;
    bool started_ = false;
    bool ranThisSignIn_ = false;
    int runs_ = 0;
};
