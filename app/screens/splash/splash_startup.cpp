#include "screens/splash/splash_startup.h"

#include <QTimer>

#include <exception>

#include "completion/signal_wait.h"
#include "core/detached.h"
#include "core/time_cap.h"
#include "data/logger/logger_repository.h"
#include "router/route_table.h"

namespace {

bool isLiveStatus(CallStatus status) {
    return status == CallStatus::ringing || status == CallStatus::connecting || status == CallStatus::connected;
}

bool callHasEnded(const CallState &state) {
    return !state.ongoingCall || state.ongoingCall->callStatus == CallStatus::ended ||
           state.ongoingCall->callStatus == CallStatus::rejected;
}

QString errorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

QString capText(std::chrono::milliseconds cap) {
    if (cap.count() % 60000 == 0 && cap.count() >= 60000) {
        return QString::number(cap.count() / 60000) + QStringLiteral("m");
    }
    if (cap.count() % 1000 == 0) {
        return QString::number(cap.count() / 1000) + QStringLiteral("s");
    }
    return QString::number(cap.count()) + QStringLiteral("ms");
}

SplashStartup::SplashStartup(SplashServices services, SplashNavigation navigation, SplashTiming timing)
    : services_(std::move(services)), navigation_(std::move(navigation)), timing_(timing) {}

LoggerRepository &SplashStartup::logger() const {
    return services_.logger != nullptr ? *services_.logger : LoggerRepository::instance();
}

bool SplashStartup::isSignedIn() const {
    return services_.auth && services_.auth->state().isLoggedIn;
}

bool SplashStartup::isEmailVerified() const {
    return services_.auth && services_.auth->state().isEmailVerified;
}

bool SplashStartup::hasLiveCall() const {
    return services_.call && services_.call->state().ongoingCall &&
           isLiveStatus(services_.call->state().ongoingCall->callStatus);
}

QCoro::Task<void> SplashStartup::start() {
    auto self = shared_from_this();  // the capped steps may outlive the splash
    std::exception_ptr failure;
    try {
        const bool finished = co_await TimeCap::within(runSplashStartup(), timing_.overallCap);
        if (!finished) {
            logger().warning(QStringLiteral("Splash: startup timed out (") + capText(timing_.overallCap) +
                             QStringLiteral("); forcing navigation"));
            ensureSplashNavigationTarget();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger().warning(QStringLiteral("Splash: startup failed (non-fatal): ") + errorText(failure) +
                         QStringLiteral("\n"));
        ensureSplashNavigationTarget();
    }
    if (!target_.isEmpty()) {
        pushTargetRoutes();  // does nothing when the decision has navigated already
    }
}

QCoro::Task<void> SplashStartup::runSplashStartup() {
    auto self = shared_from_this();
    if (navigation_.isMounted && !navigation_.isMounted()) {
        co_return;
    }
    co_await initializeApp();
}

QCoro::Task<void> SplashStartup::initializeApp() {
    auto self = shared_from_this();
    const bool fastPath = tryLiveCallFastPath();
    if (!fastPath) {
        co_await handleEmailVerificationNavigation();
        handleAuthPageNavigation();
        co_await handleIncomingCallNavigation();
    }
    ensureSplashNavigationTarget();
    pushTargetRoutes();
    if (fastPath) {
        Detached::run(refreshClientAfterCallEnds(), QStringLiteral("Splash fast-path: deferred getClient"));
    }
}

bool SplashStartup::tryLiveCallFastPath() {
    if (!isSignedIn() || !hasLiveCall()) {
        return false;
    }
    const AppCallData &call = *services_.call->state().ongoingCall;
    logger().info(QStringLiteral("Splash: live-call fast-path engaged (uuid=") + call.uuid +
                  QStringLiteral(", status=") + callStatusName(call.callStatus) +
                  QStringLiteral("); skipping /getClient + /getCallStatus"));
    target_ = {RoutePaths::chats, RoutePaths::call};
    return true;
}

QCoro::Task<void> SplashStartup::handleEmailVerificationNavigation() {
    auto self = shared_from_this();
    if (isSignedIn() && services_.validateSession) {
        std::exception_ptr failure;
        try {
            if (!co_await TimeCap::within(services_.validateSession(), timing_.validationCap)) {
                logger().warning(QStringLiteral("Splash: startup session validation timed out (") +
                                 capText(timing_.validationCap) + QStringLiteral("); routing on hydrated state"));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logger().warning(QStringLiteral("Splash: startup session validation failed (non-fatal): ") +
                             errorText(failure));
        }
    }
    if (!isSignedIn() && services_.tryAutoLoginFromSavedCredentials) {
        std::exception_ptr failure;
        try {
            const std::optional<bool> signedIn =
                co_await TimeCap::within(services_.tryAutoLoginFromSavedCredentials(), timing_.silentLoginCap);
            if (!signedIn) {
                logger().warning(QStringLiteral("Splash: silent re-auth timed out (") +
                                 capText(timing_.silentLoginCap) + QStringLiteral("); falling through to /login"));
            } else if (*signedIn) {
                logger().info(QStringLiteral("Splash: silent re-auth from saved credentials succeeded"));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logger().warning(QStringLiteral("Splash: silent re-auth threw (non-fatal): ") + errorText(failure));
        }
    }
}

void SplashStartup::handleAuthPageNavigation() {
    if (!isSignedIn()) {
        target_ = {RoutePaths::login};
    } else if (isEmailVerified()) {
        target_ = {RoutePaths::chats};
    } else {
        target_ = {RoutePaths::login, RoutePaths::emailVerification};
    }
}

QCoro::Task<void> SplashStartup::handleIncomingCallNavigation() {
    auto self = shared_from_this();
    if (!services_.call || !services_.call->state().ongoingCall) {
        co_return;
    }
    const QString uuid = services_.call->state().ongoingCall->uuid;
    bool finished = false;
    if (services_.isCallFinished) {
        std::exception_ptr failure;
        try {
            const std::optional<bool> answer =
                co_await TimeCap::within(services_.isCallFinished(uuid), timing_.callCheckCap);
            if (!answer) {
                logger().warning(QStringLiteral("Splash: call status check timed out (") +
                                 capText(timing_.callCheckCap) + QStringLiteral("); treating the call as live"));
            }
            finished = answer.value_or(false);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logger().warning(QStringLiteral("Splash: call status check failed (non-fatal): ") + errorText(failure));
        }
    }
    // The call may have moved on while the backend was asked.
    if (!services_.call || !services_.call->state().ongoingCall) {
        co_return;
    }
    const CallState &state = services_.call->state();
    const CallStatus status = state.ongoingCall->callStatus;
    logger().info(QStringLiteral("handleIncomingCallNavigation()"));
    logger().info(QStringLiteral("callStatus: ") + callStatusName(status));
    logger().info(QStringLiteral("showCallScreen: ") + boolText(state.showCallScreen));
    logger().info(QStringLiteral("isCallFinished: ") + boolText(finished));
    logger().info(QStringLiteral("isLoggedIn: ") + boolText(isSignedIn()));
    if (isSignedIn() && !finished && isLiveStatus(status)) {
        target_ = {RoutePaths::chats, RoutePaths::call};
    }
}

void SplashStartup::ensureSplashNavigationTarget() {
    if (target_.isEmpty()) {
        target_ = {isSignedIn() ? RoutePaths::chats : RoutePaths::login};
    }
}

void SplashStartup::pushTargetRoutes() {
    if (navigated_) {
        return;  // one navigation per splash: "/call" is never stacked twice
    }
    ensureSplashNavigationTarget();
    if (navigation_.isMounted && !navigation_.isMounted()) {
        return;
    }
    navigated_ = true;
    logger().debug(QStringLiteral("Navigating to targetRouteStack: [") + target_.join(QStringLiteral(", ")) +
                   QStringLiteral("]"));
    const QStringList target = target_;
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (i == 0) {
            if (navigation_.replace) {
                navigation_.replace(target[i]);
            }
            continue;
        }
        logger().info(QStringLiteral("🟢 Pushing route: ") + target[i]);
        if (navigation_.push) {
            navigation_.push(target[i]);
        }
    }
}

QCoro::Task<bool> SplashStartup::waitForCallToEnd() {
    QPointer<Cubit<CallState>> call = services_.call;
    if (!call || callHasEnded(call->state())) {
        co_return true;
    }
    auto settled = std::make_shared<TimeCap::Settled>();
    auto ended = std::make_shared<bool>(false);
    QObject::connect(call.data(), &CubitBase::stateChanged, settled.get(), [call, settled, ended] {
        if (!call || callHasEnded(call->state())) {
            *ended = true;
            Q_EMIT settled->settled();
        }
    });
    QObject::connect(call.data(), &QObject::destroyed, settled.get(), [settled, ended] {
        *ended = true;
        Q_EMIT settled->settled();
    });
    co_await nextSignal(settled.get(), &TimeCap::Settled::settled, timing_.deferredRefreshCap);
    co_return *ended;
}

QCoro::Task<void> SplashStartup::refreshClientAfterCallEnds() {
    auto self = shared_from_this();  // this wait is independent of the splash
    if (!co_await waitForCallToEnd()) {
        logger().info(QStringLiteral("Splash fast-path: deferred getClient timed out (") +
                      capText(timing_.deferredRefreshCap) + QStringLiteral("); skipping"));
        co_return;
    }
    if (!isSignedIn() || !services_.refreshClient) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await services_.refreshClient();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger().warning(QStringLiteral("Splash fast-path: deferred getClient failed (non-fatal): ") +
                         errorText(failure));
    }
}
