// The signed-in shell's frame and the pages of it that this folder owns.
#include "layouts/call_bubble_pages.h"
#include "layouts/desktop_layout.h"
#include "router/screen_registry.h"
#include "screens/developer_options/developer_options_screen.h"
#include "screens/settings/settings_screen.h"

namespace {

const ShellFrameRegistration desktopFrame(ShellKind::desktop, [](QWidget *child) -> QWidget * {
    return new DesktopLayout(child, DesktopLayoutServices::fromRegistry());
});

QWidget *underCallBubble(QWidget *page) {
    return withCallBubble(page, CallFloater::Services::fromRegistry());
}

const ScreenRegistration chatsRoute(RoutePaths::chats, [](const RouteState &) -> QWidget * {
    return chatsPage(ConversationServices::fromRegistry(), CallFloater::Services::fromRegistry());
});

// The page form unless the extra says {"fullPage": false} (the settings dialog's body,
// which has no room for the bubble).
const ScreenRegistration settingsRoute(RoutePaths::settings, [](const RouteState &route) -> QWidget * {
    const bool fullPage = route.extra.toMap().value(QStringLiteral("fullPage"), true).toBool();
    auto *screen = new SettingsScreen(fullPage, SettingsServices::fromRegistry());
    return fullPage ? underCallBubble(screen) : static_cast<QWidget *>(screen);
});

const ScreenRegistration developerOptionsRoute(RoutePaths::developerOptions, [](const RouteState &) -> QWidget * {
    return underCallBubble(new DeveloperOptionsScreen(SettingsServices::fromRegistry()));
});

}  // namespace
