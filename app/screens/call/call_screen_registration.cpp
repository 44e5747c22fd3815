// The call page and its routing watcher, registered with the application's screens.
#include "blocs/auth/auth_cubit.h"
#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"
#include "globals/vars.h"
#include "router/app_navigation.h"
#include "router/app_router.h"
#include "router/app_screens.h"
#include "router/route_table.h"
#include "router/screen_registry.h"
#include "screens/call/call_desktop_view.h"
#include "screens/call/call_in_app_routing.h"
#include "ui/call/router_call_navigation.h"

namespace {

CallNavigation routerNavigation() {
    return routerCallNavigation(Vars::router());
}

QWidget *buildRouting(QWidget *parent) {
    CallInAppRouting::Services services;
    services.calls = &Vars::callCubit();
    services.isSignedIn = [] { return Vars::authCubit().state().isLoggedIn; };
    services.isCallFinished = [](QString uuid) { return Vars::voipCubit().isCallFinished(std::move(uuid)); };
    services.navigation = routerNavigation();
    services.bringCallForward = [] { return navigateToInCallScreen(Vars::router()); };
    return new CallInAppRouting(std::move(services), parent);
}

}  // namespace

void registerCallScreen(ScreenRegistry &registry) {
    registry.registerScreen(RoutePaths::call, [](const RouteState &) -> QWidget * {
        CallDesktopView::Services services;
        services.calls = &Vars::callCubit();
        services.engine = &Vars::voipCubit();
        services.chat = &Vars::chatCubit();
        services.navigation = routerNavigation();
        services.buildRouting = buildRouting;
        return new CallDesktopView(std::move(services));
    });
    registry.registerComponent(ScreenRegistry::callInAppRouting,
                               [](const QVariantMap &, QWidget *parent) { return buildRouting(parent); });
}
