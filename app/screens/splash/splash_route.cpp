// The splash as the page of "/", wired to the registry's state holders.
#include <QJsonObject>

#include <exception>

#include "blocs/auth/auth_cubit.h"
#include "blocs/call/call_cubit.h"
#include "data/api/auth_repository.h"
#include "data/logger/logger_repository.h"
#include "globals/vars.h"
#include "models/call/get_call_status.h"
#include "router/app_router.h"
#include "router/screen_registry.h"
#include "screens/splash/splash_screen.h"

namespace {

QCoro::Task<void> validateStoredSession() {
    co_await Vars::authCubit().getClient(true);
}

QCoro::Task<void> refreshClientRecord() {
    co_await Vars::authCubit().getClient();
}

QCoro::Task<bool> trySilentLogin() {
    co_return co_await Vars::authCubit().tryAutoLoginFromSavedCredentials();
}

// Whether the backend reports the call as over ("Hangup", "Rejected", "Finished"); a
// failed question answers no, so an outage never hides a live call.
QCoro::Task<bool> askIsCallFinished(QString uuid) {
    QString failure;
    try {
        const QJsonObject reply = co_await Vars::authRepository().getCallStatus(uuid);
        const GetCallStatus status = GetCallStatus::fromJson(reply);
        Vars::loggerRepository().debug(QStringLiteral("🟢 isCallFinished check for ") + uuid +
                                       QStringLiteral(" status: ") +
                                       status.callStatus.value_or(QStringLiteral("null")));
        co_return status.isFinal();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    Vars::loggerRepository().error(QStringLiteral("isCallFinished error: ") + failure, std::nullopt, std::nullopt,
                                   QStringLiteral("isCallFinished"));
    co_return false;
}

const ScreenRegistration splashRoute(RoutePaths::root, [](const RouteState &route) -> QWidget * {
    return new SplashScreen(Vars::router(), route.pageKey, SplashScreen::registryServices());
});

}  // namespace

SplashServices SplashScreen::registryServices() {
    SplashServices services;
    services.auth = &Vars::authCubit();
    services.call = &Vars::callCubit();
    services.validateSession = validateStoredSession;
    services.tryAutoLoginFromSavedCredentials = trySilentLogin;
    services.isCallFinished = askIsCallFinished;
    services.refreshClient = refreshClientRecord;
    services.logger = &Vars::loggerRepository();
    return services;
}
