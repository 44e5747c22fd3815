// The registry's entries that belong to the UI layer; compiled into the UI library.
#include "globals/vars.h"

#include "platform/desktop/desktop_slots.h"
#include "router/screen_registry.h"
#include "themes/theme_manager.h"

ScreenRegistry &Vars::screenRegistry() {
    // Filled by installAppUi at start (router/app_screens.h).
    static auto *registry = new ScreenRegistry();
    return *registry;
}

ThemeManager &Vars::themeManager() {
    static auto *manager = new ThemeManager();
    return *manager;
}

DesktopSlots &Vars::desktopSlots() {
    static auto *desktop = new DesktopSlots();
    return *desktop;
}
