// The UI library's one list of what it hands the application. The library is static, so a
// screen left out of the list is missing from the program, not registered behind its back.
#include <gtest/gtest.h>

#include "remote_control/consent/remote_control_prompts.h"
#include "router/app_screens.h"
#include "router/route_table.h"
#include "router/screen_registry.h"

TEST(AppScreens, EveryRouteTheShellsAndTheSharedComponentsAreRegistered) {
    ScreenRegistry registry;
    registerAppScreens(registry);
    for (const RouteDefinition &route : routes()) {
        EXPECT_TRUE(registry.hasScreen(route.path)) << "no screen for " << route.path.toStdString();
    }
    EXPECT_TRUE(registry.hasShellFrame(ShellKind::desktop));
    EXPECT_TRUE(registry.hasComponent(ScreenRegistry::appLogo));
    EXPECT_TRUE(registry.hasComponent(ScreenRegistry::callInAppRouting));
}

TEST(AppScreens, InstallingTheUiFillsTheApplicationsRegistryAndTheRemoteControlPrompts) {
    installAppUi();
    for (const RouteDefinition &route : routes()) {
        EXPECT_TRUE(ScreenRegistry::instance().hasScreen(route.path)) << "no screen for " << route.path.toStdString();
    }
    EXPECT_NE(RemoteControlPrompts::installed(), nullptr);
}
