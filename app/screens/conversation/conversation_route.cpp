// The conversation screen as the page of "/conversation", wired to the registry: the same
// screen and composer as in the chats pane, under the call bubble.
#include "blocs/auth/auth_cubit.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/link_preview.h"
#include "data/logger/logger_repository.h"
#include "globals/vars.h"
#include "router/app_screens.h"
#include "router/screen_registry.h"
#include "screens/chats/chats_desktop_pane.h"
#include "screens/conversation/conversation_screen.h"
#include "ui/call/call_floater.h"

void registerConversationScreen(ScreenRegistry &registry) {
    registry.registerScreen(RoutePaths::conversation, [](const RouteState &route) -> QWidget * {
        const ConversationServices services = ConversationServices::fromRegistry();
        auto *screen = new ConversationScreen(services, route.pageKey);
        if (const std::optional<qint64> selected = services.chat->state().selectedId()) {
            ChatsDesktopPane::attachComposer(screen, services.chat, *selected);
        }
        return new CallFloater(screen, CallFloater::Services::fromRegistry());
    });
}

ConversationServices ConversationServices::fromRegistry() {
    // One fetcher for the process: it holds the HTTP connections the previews share.
    static auto *fetcher = new LinkPreviewFetcher();
    ConversationServices services;
    services.chat = &Vars::chatCubit();
    services.clientId = [] { return Vars::authCubit().state().clientId; };
    services.logger = &Vars::loggerRepository();
    services.linkPreviews = fetcher;
    services.maxAttachmentBytes = AttachmentSizeLimit::configuredBytes();
    return services;
}
