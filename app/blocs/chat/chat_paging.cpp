/*
 * Loads and pages the conversation list and the selected conversation's messages into the chat
 * state, and refreshes single conversations. threadGeneration_ is bumped whenever the selection
 * changes or reset runs. Message loads and thread reloads capture it and drop their results if it
 * has moved, while pageInFlight_ holds the generation of the one message page being fetched.
 * Single refreshes go through refresh_, which calls fetchConversation, and that fetch drops its
 * answer if the conversation was touched again meanwhile. The coroutines take a liveness token
 * before awaiting and change state afterwards only while it holds.
 */
#include "blocs/chat/chat_paging.h"

#include "blocs/chat/chat_state_ops.h"
#include "blocs/chat/chat_subscriptions.h"
#include "blocs/chat/time_util.h"
#include "core/detached.h"
#include "data/api/api_error_reporting.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

namespace {

// If parsing any record throws, the exception leaves without a partial list.
QList<GetChatItem> readConversations(const QList<QJsonObject> &page) {
    QList<GetChatItem> conversations;
    conversations.reserve(page.size());
    for (const QJsonObject &json : page) {
        conversations.append(GetChatItem::fromJson(json));
    }
    return conversations;
}

QList<GetChatMessagesItem> readMessages(const QList<QJsonObject> &page) {
    QList<GetChatMessagesItem> messages;
    messages.reserve(page.size());
    for (const QJsonObject &message : page) {
        messages.append(GetChatMessagesItem::fromJson(message));
    }
    return messages;
}

// What belonged to the thread being left: its paging indicator (a page of it that is
// still on its way is dropped) and its in-thread search with the hits found in it.
void leaveThread(ChatState &s) {
    s.loadingMoreMessages = false;
    s.messageSearchActive = false;
    s.messageSearchLoading = false;
    s.messageSearchResults.clear();
    s.messageSearchCurrentIndex = 0;
}

}  // namespace

// refresh_ is given fetchConversation as its fetch step, through a lambda that captures this.
ChatPaging::ChatPaging(ChatContext &context, ChatSubscriptions &subscriptions)
    : context_(context),
      subscriptions_(subscriptions),
      refresh_(context, [this](qint64 conversationId) { return fetchConversation(conversationId); }) {}

// Bumping the generation makes every message load and thread reload under way drop its result.
// Clearing pageInFlight_ lets the next loadMessages start at once.
void ChatPaging::reset() {
    ++threadGeneration_;
    pageInFlight_.reset();
    refresh_.reset();
}

// Replaces the whole conversation list with the first page and returns it. On failure, the session
// and auth cases are logged and return an empty map; other errors are reported when notifiable and
// rethrown.
QCoro::Task<ConversationMap> ChatPaging::loadConversations(bool triggerLoading) {
    const ChatLiveness live = context_.liveness();
    ChatContext &context = context_;  // alive whenever `live` holds
    LoggerRepository &logger = context_.logger();
    ChatSession &session = context_.services().session;
    if (triggerLoading) {
        context.emit(context.state().with([](ChatState &s) { s.isConversationsLoading = true; }));
    }
    std::exception_ptr failure;
    ConversationMap loaded;
    try {
        const QList<QJsonObject> page = co_await context.backend().getChats(0);
        // A page arriving after sign-out is not applied, and the returned map stays empty.
        if (live) {
            const QList<GetChatItem> conversations = readConversations(page);
            loaded = ConversationMap::fromList(conversations);
            context.emit(context.state().with([&](ChatState &s) {
                s.conversations = loaded;
                s.conversationOffset = 0;
                // More pages are assumed from a full page: with a limit of 20, a page of 20 means
                // more may follow and a page of 19 means none do.
                s.hasMoreConversations = conversations.size() >= ChatState::conversationLimit;
                s.isLoadingMoreConversations = false;
            }));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared after success and failure alike, but only while the token holds.
    if (triggerLoading && live) {
        context.emit(context.state().with([](ChatState &s) { s.isConversationsLoading = false; }));
    }
    if (!failure) {
        co_return loaded;
    }
    if (!live) {
        co_return ConversationMap();  // signed out or gone meanwhile: nothing to report
    }
    const ApiException *api = asApiException(failure);
    const QString text = describeError(failure);
    // Only an expired refresh token signs out; the network-refresh, 401 and 403 cases only log.
    if (dynamic_cast<const RefreshTokenExpiredException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadConversations: refresh token expired: ") + text);
        co_await session.logout();
        co_return ConversationMap();
    }
    if (dynamic_cast<const NetworkRefreshException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadConversations: network error during refresh (not logging out): ") + text);
        co_return ConversationMap();
    }
    if (dynamic_cast<const UnauthorizedException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadConversations: 401 unauthorized (not logging out): ") + text);
        co_return ConversationMap();
    }
    if (dynamic_cast<const ForbiddenException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadConversations: 403 forbidden (not logging out): ") + text);
        co_return ConversationMap();
    }
    if (isUserNotifiableTransportError(failure)) {
        session.notifyError(failure);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> ChatPaging::loadMoreConversations() {
    // Prevents a second load while one is running, and any load after the end has been reached.
    if (!context_.state().hasMoreConversations || context_.state().isLoadingMoreConversations) {
        co_return;
    }
    const ChatLiveness live = context_.liveness();
    ChatContext &context = context_;
    LoggerRepository &logger = context_.logger();
    // The next offset is one limit past the last loaded one: offset 20 with a limit of 20 asks
    // from 40.
    const int offset = context.state().conversationOffset + ChatState::conversationLimit;
    context.emit(context.state().with([](ChatState &s) { s.isLoadingMoreConversations = true; }));
    std::exception_ptr failure;
    QList<qint64> pageIds;
    try {
        const QList<QJsonObject> json = co_await context.backend().getChats(offset);
        if (!live) {
            co_return;
        }
        const QList<GetChatItem> page = readConversations(json);
        // An empty page ends paging without moving the offset.
        if (page.isEmpty()) {
            context.emit(context.state().with([](ChatState &s) {
                s.hasMoreConversations = false;
                s.isLoadingMoreConversations = false;
            }));
            co_return;
        }
        context.emit(context.state().with([&](ChatState &s) {
            for (const GetChatItem &conversation : page) {
                // The page is merged into the existing list; pageIds is filled inside the callback
                // for the channel activation below.
                s.conversations = s.conversations.inserted(conversation);
                pageIds.append(conversation->id);
            }
            s.conversationOffset = offset;
            s.hasMoreConversations = page.size() >= ChatState::conversationLimit;
            s.isLoadingMoreConversations = false;
        }));
        // Channels are activated for this page only. A failure here is handled like a failed load,
        // after the loading flag has already been cleared.
        co_await subscriptions_.activateChannels(pageIds);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !live) {
        co_return;
    }
    const ApiException *api = asApiException(failure);
    const QString text = describeError(failure);
    if (dynamic_cast<const RefreshTokenExpiredException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadMoreConversations: refresh token expired: ") + text);
        co_await context.services().session.logout();
        co_return;
    }
    if (dynamic_cast<const NetworkRefreshException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadMoreConversations: network error (not logging out): ") + text);
    } else if (dynamic_cast<const UnauthorizedException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadMoreConversations: 401 (not logging out): ") + text);
    } else {
        logger.error(QStringLiteral("loadMoreConversations: unexpected error: ") + text);
        if (isUserNotifiableTransportError(failure)) {
            context.services().session.notifyError(failure);
        }
    }
    // Reached after every handled failure except sign-out, so the indicator never stays on.
    context.emit(context.state().with([](ChatState &s) { s.isLoadingMoreConversations = false; }));
}

// Loads one page of the selected thread and merges it into what is shown. Only one page is fetched
// at a time per generation.
QCoro::Task<void> ChatPaging::loadMessages() {
    const ChatState &current = context_.state();
    if (!current.selectedConversation || current.loadingMessages || pageInFlight_ == threadGeneration_) {
        co_return;
    }
    if (current.previousFetchMessages.isEmpty() && current.messageOffset > 0) {
        co_return;  // the last page came back empty: the thread is complete
    }
    const ChatLiveness live = context_.liveness();
    ChatContext &context = context_;
    const qint64 conversationId = (*current.selectedConversation)->id;
    // The offset moves on only with a page that arrived, so a failed page is asked again.
    const int offset = current.previousFetchMessages.isEmpty() ? current.messageOffset
                                                               : current.messageOffset + ChatState::messageLimit;
    // Only the first page sets the screen-wide loading flag.
    if (offset == 0) {
        context.emit(context.state().with([](ChatState &s) { s.loadingMessages = true; }));
    }
    // Later pages show the screen's own indicator; this flag keeps them one at a time.
    const quint64 generation = threadGeneration_;
    pageInFlight_ = generation;
    const auto stillThisThread = [&] { return live && threadGeneration_ == generation; };

    std::optional<QList<QJsonObject>> json;
    std::exception_ptr failure;
    const TimeUtil::Stopwatch fetchTime(QStringLiteral("fetchMessages"));
    try {
        // guardedCall yielding nothing means no page: the flag is cleared without an error.
        json = co_await context.guardedCall(context.backend().getChatMessages(conversationId, offset));
    } catch (...) {
        failure = std::current_exception();
    }
    fetchTime.stop();
    // Cleared only if it is still this load's marker, so a newer load's marker survives.
    if (live && pageInFlight_ == generation) {
        pageInFlight_.reset();
    }
    QList<GetChatMessagesItem> page;
    if (!failure && json) {
        // Parse errors are treated like fetch errors: the flag is cleared and the error rethrown.
        try {
            page = readMessages(*json);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!stillThisThread()) {
        co_return;  // the selection reset the cursor (and the loading flag) meanwhile
    }
    if (failure || !json) {
        context.emit(context.state().with([](ChatState &s) { s.loadingMessages = false; }));
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    // Offset and last page are stored together with the merged thread, so the next call's offset
    // arithmetic matches what was shown.
    context.emit(context.state().with([&](ChatState &s) {
        s.messageOffset = offset;
        s.previousFetchMessages = page;
        MessageThread thread = s.selectedConversationMessages;
        for (const GetChatMessagesItem &message : std::as_const(page)) {
            thread = ChatStateOps::addMessage(thread, message);
        }
        s.selectedConversationMessages = thread;
        s.loadingMessages = false;
    }));
}

// Selecting the same conversation again keeps its thread and search but still restarts paging at
// offset 0; selecting another one clears them.
void ChatPaging::selectConversation(const GetChatItem &conversation) {
    ++threadGeneration_;
    const bool same = context_.state().selectedId() == conversation->id;
    context_.emit(context_.state().with([&](ChatState &s) {
        s.selectedConversation = conversation;
        if (!same) {
            s.selectedConversationMessages = MessageThread();
            s.loadingSelectedConversation = false;
            leaveThread(s);
        }
        s.previousFetchMessages.clear();
        s.messageOffset = 0;
        s.loadingMessages = false;
    }));
    // Started detached; it reads the selection just emitted.
    Detached::run(markMessagesAsRead(), QStringLiteral("markMessagesAsRead"));
}

QCoro::Task<void> ChatPaging::selectConversationById(qint64 conversationId) {
    const ChatLiveness live = context_.liveness();
    ChatContext &context = context_;
    context.emit(context.state().with([](ChatState &s) { s.loadingSelectedConversation = true; }));
    try {
        // The list is reloaded first so the conversation can be found by id. The loading flag is
        // cleared before any failure is rethrown.
        co_await loadConversations(false);
    } catch (...) {
        if (live) {
            context.emit(context.state().with([](ChatState &s) { s.loadingSelectedConversation = false; }));
        }
        throw;
    }
    if (!live) {
        co_return;
    }
    const GetChatItem *found = context.state().conversations.find(conversationId);
    context.logger().debug(QStringLiteral("Selecting conversation data: ") +
                           (found != nullptr ? found->toString() : QStringLiteral("null")));
    // An id missing from the fresh list only clears the loading flag.
    if (found == nullptr) {
        context.emit(context.state().with([](ChatState &s) { s.loadingSelectedConversation = false; }));
        co_return;
    }
    selectConversation(*found);
    // Starts after selectConversation has reset the cursor, so it reads offset 0 and the new
    // generation.
    Detached::run(loadMessages(), QStringLiteral("loadMessages"));
    Detached::run(subscriptions_.activateConversation(conversationId, true), QStringLiteral("activateConversation"));
    context.emit(context.state().with([](ChatState &s) { s.loadingSelectedConversation = false; }));
}

void ChatPaging::clearSelectedConversation() {
    // Bumping the generation drops any page or thread reload still under way for the old
    // selection.
    ++threadGeneration_;
    context_.emit(context_.state().with([](ChatState &s) {
        s.selectedConversation.reset();
        s.selectedConversationMessages = MessageThread();
        s.previousFetchMessages.clear();
        s.messageOffset = 0;
        s.loadingMessages = false;
        leaveThread(s);
    }));
}

void ChatPaging::setLoadingMoreMessages(bool loading) {
    context_.emit(context_.state().with([&](ChatState &s) { s.loadingMoreMessages = loading; }));
}

QCoro::Task<void> ChatPaging::markMessagesAsRead() {
    const std::optional<qint64> selected = context_.state().selectedId();
    if (!selected) {
        co_return;
    }
    const ChatLiveness live = context_.liveness();
    // A backend failure propagates and skips the refresh.
    co_await context_.backend().markMessagesAsRead(*selected);
    if (!live) {
        co_return;
    }
    // Refreshes whichever conversation is selected now, which may differ from the one marked if
    // the selection changed during the call.
    if (const std::optional<qint64> still = context_.state().selectedId()) {
        co_await updateConversation(*still);
    }
}

QCoro::Task<void> ChatPaging::updateConversation(qint64 conversationId) {
    return refresh_.refresh(conversationId);
}

void ChatPaging::updateConversation(qint64 conversationId, ConversationRefresh::Then then) {
    refresh_.refresh(conversationId, std::move(then));
}

// Fetches one conversation and inserts it into the list, and into the selection if it is the
// selected one.
QCoro::Task<void> ChatPaging::fetchConversation(qint64 conversationId) {
    const ChatLiveness live = context_.liveness();
    ChatContext &context = context_;
    LoggerRepository &logger = context_.logger();
    // Any later touch, whether by another fetch or by the replacement of an own message, makes
    // this answer stale, and it is dropped.
    const quint64 version = context.touchConversation(conversationId);
    try {
        const QJsonObject json = co_await context.backend().getChatInfo(conversationId);
        if (!live || context.conversationVersion(conversationId) != version) {
            co_return;
        }
        GetChatItem fresh = GetChatItem::fromJson(json);
        // Mute and pin are ours until the list is loaded again.
        if (const GetChatItem *known = context.state().conversations.find(conversationId)) {
            const bool pinned = (*known)->isPinned;
            const bool muted = (*known)->isMuted;
            fresh = fresh.with([&](GetChatItemFields &f) {
                f.isPinned = pinned;
                f.isMuted = muted;
            });
        }
        context.emit(context.state().with([&](ChatState &s) {
            s.conversations = s.conversations.inserted(fresh);
            if (s.selectedConversation && (*s.selectedConversation)->id == fresh->id) {
                s.selectedConversation = fresh;
            }
        }));
    } catch (...) {
        // Errors are only logged, so refresh callers never see a failure.
        logger.error(QStringLiteral("updateConversation(") + QString::number(conversationId) +
                     QStringLiteral(") failed: ") + describeError(std::current_exception()));
    }
}

void ChatPaging::reloadAfterGap(const QSet<qint64> &conversationIds) {
    context_.logger().info(
        QStringLiteral("Chat: reloading %1 conversation(s) after missed real-time events").arg(conversationIds.size()));
    for (const qint64 conversationId : conversationIds) {
        // Conversations not in the list are skipped rather than fetched into it.
        if (context_.state().conversations.find(conversationId) != nullptr) {
            Detached::run(updateConversation(conversationId), QStringLiteral("updateConversation"));
        }
    }
    // The open thread is reloaded as well when it is among the conversations that missed events.
    if (const std::optional<qint64> selected = context_.state().selectedId();
        selected && conversationIds.contains(*selected)) {
        Detached::run(reloadThread(*selected), QStringLiteral("reloadThread"));
    }
}

// The newest page of the thread, merged into what is shown: new messages join in
// time order, known ones take the server's current form (edits, reactions, receipts).
QCoro::Task<void> ChatPaging::reloadThread(qint64 conversationId) {
    const ChatLiveness live = context_.liveness();
    ChatContext &context = context_;
    // A selection change during the fetch drops the result.
    const quint64 generation = threadGeneration_;
    const std::optional<QList<QJsonObject>> json =
        co_await context.guardedCall(context.backend().getChatMessages(conversationId, 0));
    if (!json || !live || threadGeneration_ != generation) {
        co_return;
    }
    QList<GetChatMessagesItem> page;
    try {
        page = readMessages(*json);
    } catch (...) {
        // A page that does not parse leaves the thread untouched.
        context.logger().error(QStringLiteral("Chat: reloaded messages do not read: ") +
                               describeError(std::current_exception()));
        co_return;
    }
    context.emit(context.state().with([&](ChatState &s) {
        MessageThread thread = s.selectedConversationMessages;
        for (const GetChatMessagesItem &message : std::as_const(page)) {
            // A message already shown is replaced whole by the server's record; any other message
            // is added in order.
            thread = thread.containsId(message->id)
                         ? thread.updatedWhereId(message->id, [&](const GetChatMessagesItem &) { return message; })
                         : ChatStateOps::addMessage(thread, message);
        }
        s.selectedConversationMessages = thread;
    }));
}
