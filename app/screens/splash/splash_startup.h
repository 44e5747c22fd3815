#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

#include "blocs/auth/auth_state.h"
#include "blocs/call/call_state.h"
#include "core/cubit.h"

class LoggerRepository;

// What the start-up decision reads and asks.
struct SplashServices {
    QPointer<Cubit<AuthState>> auth;                     // signed in, e-mail verified
    QPointer<Cubit<CallState>> call;                     // the ongoing call and its status
    std::function<QCoro::Task<void>()> validateSession;  // the client record, as a start-up validation
    std::function<QCoro::Task<bool>()> tryAutoLoginFromSavedCredentials;
    std::function<QCoro::Task<bool>(QString uuid)> isCallFinished;  // the backend's word on a call
    std::function<QCoro::Task<void>()> refreshClient;               // the client record, afterwards
    LoggerRepository *logger = nullptr;                             // default: the application's
};

// Where the decision leads: the first entry replaces the splash, the others go on top.
struct SplashNavigation {
    std::function<bool()> isMounted;  // the splash is still the page it started on
    std::function<void(const QString &)> replace;
    std::function<void(const QString &)> push;
};

struct SplashTiming {
    std::chrono::milliseconds overallCap{std::chrono::seconds(20)};
    std::chrono::milliseconds validationCap{std::chrono::seconds(5)};
    std::chrono::milliseconds silentLoginCap{std::chrono::seconds(3)};
    std::chrono::milliseconds callCheckCap{std::chrono::seconds(5)};
    std::chrono::milliseconds deferredRefreshCap{std::chrono::minutes(30)};
};

// The splash's start-up decision: validate the stored sign-in, try a silent re-login,
// then send the user to "/login", "/email-verification" or "/chats", with "/call" on top
// while a call is live. Every backend step has its own cap and the whole decision one of
// 20 s; whatever fails, the user lands on a page derived from the stored sign-in. The
// decision navigates at most once.
class SplashStartup : public std::enable_shared_from_this<SplashStartup> {
public:
    SplashStartup(SplashServices services, SplashNavigation navigation, SplashTiming timing = {});

    // The whole decision under its cap, then the navigation.
    QCoro::Task<void> start();

    QCoro::Task<void> initializeApp();
    QCoro::Task<void> handleEmailVerificationNavigation();
    void handleAuthPageNavigation();
    QCoro::Task<void> handleIncomingCallNavigation();

    const QStringList &targetRouteStack() const { return target_; }
    bool hasNavigated() const { return navigated_; }

private:
    QCoro::Task<void> runSplashStartup();
    // A call still live at start goes straight to the call page, without asking the backend.
    bool tryLiveCallFastPath();
    void ensureSplashNavigationTarget();
    void pushTargetRoutes();
    QCoro::Task<void> refreshClientAfterCallEnds();
    QCoro::Task<bool> waitForCallToEnd();

    bool isSignedIn() const;
    bool isEmailVerified() const;
    bool hasLiveCall() const;
    LoggerRepository &logger() const;

    SplashServices services_;
    SplashNavigation navigation_;
    SplashTiming timing_;
    QStringList target_;
    bool navigated_ = false;
};

// "20s" for whole seconds, "1500ms" otherwise: the caps as the log lines name them.
QString capText(std::chrono::milliseconds cap);
