/*
 * Binds the layout's services to the running application. The router and cubits come from the
 * global registry, the session steps are deferred calls into registry services, and the permission
 * port is calls into PermissionsService.
 */
#include "layouts/desktop_layout_services.h"

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/device_registration.h"
#include "blocs/call/call_cubit.h"
#include "blocs/chat/chat_cubit.h"
#include "data/push/desktop_push_token_manager.h"
#include "globals/vars.h"
#include "platform/permissions/permissions_service.h"
#include "router/app_router.h"

PermissionsPort PermissionsPort::host() {
    // Each lambda calls PermissionsService only when invoked, so building the port asks nothing
    // yet.
    return PermissionsPort{
        [] { return PermissionsService::isMicrophoneGranted(); },
        [] { return PermissionsService::requestMicrophone(); },
        [] { return PermissionsService::isSetupDialogShown(); },
        [] { return PermissionsService::markSetupDialogShown(); },
    };
}

DesktopLayoutServices DesktopLayoutServices::fromRegistry() {
    DesktopLayoutServices services;
    services.router = &Vars::router();
    services.auth = &Vars::authCubit();
    services.chat = &Vars::chatCubit();
    services.call = &Vars::callCubit();
    // The lambdas look up Vars on each call rather than capturing instances when the services are
    // built.
    services.sessionSteps = DesktopSessionSteps::Steps{
        [] { return Vars::chatCubit().activateConversations(); },
        [] {
            return updateDashboardDeviceUid(Vars::authRepository(), Vars::deviceInfoService(),
                                            Vars::loggerRepository());
        },
        [] { return Vars::appConfigurationCubit().syncClientLocaleInfo(); },
        [] { return Vars::desktopPushTokenManager().forceResync(); },
    };
    services.permissions = PermissionsPort::host();
    return services;
}
