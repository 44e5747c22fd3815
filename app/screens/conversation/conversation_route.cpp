// The conversation screen as the page of "/conversation", wired to the registry.
#include "blocs/auth/auth_cubit.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/link_preview.h"
#include "data/logger/logger_repository.h"
#include "globals/vars.h"
#include "router/screen_registry.h"
#include "screens/conversation/conversation_screen.h"

namespace {

const ScreenRegistration conversationRoute(RoutePaths::conversation, [](const RouteState &route) -> QWidget * {
    return new ConversationScreen(ConversationServices::fromRegistry(), route.pageKey);
});

}  // namespace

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
