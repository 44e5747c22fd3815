#include "router/app_screens.h"

#include "router/screen_registry.h"

void registerAppScreens(ScreenRegistry &registry) {
    registerSplashScreen(registry);
    registerSignInScreens(registry);
    registerDesktopScreens(registry);
    registerCallScreen(registry);
    registerConversationScreen(registry);
    registerAppLogo(registry);
}

void installAppUi() {
    registerAppScreens(ScreenRegistry::instance());
    installRemoteControlPrompts();
}
