// The floater's services in the running application: the registry's call state and
// engine, and the router for going back to the call.
#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"
#include "core/detached.h"
#include "globals/vars.h"
#include "router/app_navigation.h"
#include "ui/call/call_floater.h"

CallFloater::Services CallFloater::Services::fromRegistry() {
    Services services;
    services.calls = &Vars::callCubit();
    services.engine = &Vars::voipCubit();
    services.goToCall = [] {
        Detached::run(navigateToInCallScreen(Vars::router()), QStringLiteral("[CallFloater] go to call"));
    };
    return services;
}
