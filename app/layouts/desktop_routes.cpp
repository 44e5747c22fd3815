// The signed-in shell's frame and the pages of it that this folder owns.
#include "layouts/chats_placeholder_pane.h"
#include "layouts/desktop_layout.h"
#include "router/screen_registry.h"

namespace {

const ShellFrameRegistration desktopFrame(ShellKind::desktop, [](QWidget *child) -> QWidget * {
    return new DesktopLayout(child, DesktopLayoutServices::fromRegistry());
});

// Until the conversation list pane replaces it.
const ScreenRegistration chatsRoute(RoutePaths::chats,
                                    [](const RouteState &) -> QWidget * { return new ChatsPlaceholderPane; });

}  // namespace
