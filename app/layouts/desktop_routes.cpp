// The signed-in shell's frame and the pages of it that this folder owns.
#include "layouts/desktop_layout.h"
#include "router/screen_registry.h"
#include "screens/chats/chats_desktop_pane.h"
#include "screens/developer_options/developer_options_screen.h"
#include "screens/settings/settings_screen.h"

namespace {

const ShellFrameRegistration desktopFrame(ShellKind::desktop, [](QWidget *child) -> QWidget * {
    return new DesktopLayout(child, DesktopLayoutServices::fromRegistry());
});

const ScreenRegistration chatsRoute(RoutePaths::chats, [](const RouteState &) -> QWidget * {
    return new ChatsDesktopPane(ConversationServices::fromRegistry());
});

// The page form unless the extra says {"fullPage": false} (the settings dialog's body).
const ScreenRegistration settingsRoute(RoutePaths::settings, [](const RouteState &route) -> QWidget * {
    const bool fullPage = route.extra.toMap().value(QStringLiteral("fullPage"), true).toBool();
    return new SettingsScreen(fullPage, SettingsServices::fromRegistry());
});

const ScreenRegistration developerOptionsRoute(RoutePaths::developerOptions, [](const RouteState &) -> QWidget * {
    return new DeveloperOptionsScreen(SettingsServices::fromRegistry());
});

}  // namespace
