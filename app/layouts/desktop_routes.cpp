// The signed-in shell's frame and the pages of it that this folder owns.
#include "layouts/call_bubble_pages.h"
#include "layouts/desktop_layout.h"
#include "router/app_screens.h"
#include "router/screen_registry.h"
#include "screens/developer_options/developer_options_screen.h"
#include "screens/settings/settings_screen.h"

namespace {

QWidget *underCallBubble(QWidget *page) {
    return withCallBubble(page, CallFloater::Services::fromRegistry());
}

}  // namespace

void registerDesktopScreens(ScreenRegistry &registry) {
    registry.registerShellFrame(ShellKind::desktop, [](QWidget *child) -> QWidget * {
        return new DesktopLayout(child, DesktopLayoutServices::fromRegistry());
    });

    registry.registerScreen(RoutePaths::chats, [](const RouteState &) -> QWidget * {
        return chatsPage(ConversationServices::fromRegistry(), CallFloater::Services::fromRegistry());
    });

    // The page form unless the extra says {"fullPage": false} (the settings dialog's body,
    // which has no room for the bubble).
    registry.registerScreen(RoutePaths::settings, [](const RouteState &route) -> QWidget * {
        const bool fullPage = route.extra.toMap().value(QStringLiteral("fullPage"), true).toBool();
        auto *screen = new SettingsScreen(fullPage, SettingsServices::fromRegistry());
        return fullPage ? underCallBubble(screen) : static_cast<QWidget *>(screen);
    });

    registry.registerScreen(RoutePaths::developerOptions, [](const RouteState &) -> QWidget * {
        return underCallBubble(new DeveloperOptionsScreen(SettingsServices::fromRegistry()));
    });
}
