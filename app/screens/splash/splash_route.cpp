// The splash as the page of "/", wired to the registry's state holders.
#include "blocs/auth/auth_cubit.h"
#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"
#include "globals/vars.h"
#include "router/app_router.h"
#include "router/app_screens.h"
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

}  // namespace

void registerSplashScreen(ScreenRegistry &registry) {
    registry.registerScreen(RoutePaths::root, [](const RouteState &route) -> QWidget * {
        return new SplashScreen(Vars::router(), route.pageKey, SplashScreen::registryServices());
    });
}

SplashServices SplashScreen::registryServices() {
    SplashServices services;
    services.auth = &Vars::authCubit();
    services.call = &Vars::callCubit();
    services.validateSession = validateStoredSession;
    services.tryAutoLoginFromSavedCredentials = trySilentLogin;
    services.isCallFinished = [](QString uuid) { return Vars::voipCubit().isCallFinished(std::move(uuid)); };
    services.refreshClient = refreshClientRecord;
    services.logger = &Vars::loggerRepository();
    return services;
}
