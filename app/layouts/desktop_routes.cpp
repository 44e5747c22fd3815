// The signed-in shell's frame and the pages of it that this folder owns.
#include "layouts/desktop_layout.h"
#include "router/screen_registry.h"
#include "screens/chats/chats_desktop_pane.h"

namespace {

const ShellFrameRegistration desktopFrame(ShellKind::desktop, [](QWidget *child) -> QWidget * {
    return new DesktopLayout(child, DesktopLayoutServices::fromRegistry());
});

const ScreenRegistration chatsRoute(RoutePaths::chats, [](const RouteState &) -> QWidget * {
    return new ChatsDesktopPane(ConversationServices::fromRegistry());
});

}  // namespace
