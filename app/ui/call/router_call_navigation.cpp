/*
 * Builds the call screens' CallNavigation over an AppRouter, with one function that reads the
 * current location and one that goes to a location.
 */
#include "ui/call/router_call_navigation.h"

#include <QPointer>

#include "core/detached.h"
#include "router/app_navigation.h"
#include "router/app_router.h"
#include "router/route_table.h"

CallNavigation routerCallNavigation(AppRouter &router) {
    // Guarded, so a navigation that outlives the router reads an empty location and ignores
    // requests.
    QPointer<AppRouter> guarded(&router);
    return CallNavigation{[guarded] { return guarded ? guarded->location() : QString(); },
                          [guarded](const QString &location) {
                              if (!guarded) {
                                  return;
                              }
                              // Only the call route goes through navigateToInCallScreen, as a
                              // detached task; every other location is a plain go.
                              if (location == RoutePaths::call) {
                                  Detached::run(navigateToInCallScreen(*guarded),
                                                QStringLiteral("Bringing the call screen forward"));
                              } else {
                                  guarded->go(location);
                              }
                          }};
}
