/*
 * Loads the conversation list and the open thread page by page, and handles selection of the open
 * thread. loadConversations replaces the list with its first page. loadMoreConversations appends
 * the page at the next offset and activates its channels. loadMessages fetches thread pages one at
 * a time and merges them into the open thread. selectConversation and clearSelectedConversation
 * increment threadGeneration_ and reset the cursor. A page fetched for an earlier selection is
 * then discarded, and a new fetch may start.
 */
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/time_util.h"
#include "core/detached.h"
#include "data/api/api_error_reporting.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

// Pages of the conversation list and of the open thread, and selection.

namespace {

QList<GetChatItem> readConversations(const QList<QJsonObject> &page) {
    QList<GetChatItem> conversations;
    conversations.reserve(page.size());
    for (const QJsonObject &json : page) {
        conversations.append(GetChatItem::fromJson(json));
    }
    return conversations;
}

}  // namespace

// Returns the loaded map as well as storing it. When the cubit is no longer live, an empty map is
// returned. triggerLoading sets isConversationsLoading for the duration of the request.
QCoro::Task<ConversationMap> ChatCubit::loadConversations(bool triggerLoading) {
    const Liveness live = liveness();
    LoggerRepository &logger = services_.logger;
    if (triggerLoading) {
        emit(state().with([](ChatState &s) { s.isConversationsLoading = true; }));
    }
    std::exception_ptr failure;
    ConversationMap loaded;
    try {
        // Always fetches offset 0 and replaces the whole map. Pages added by loadMoreConversations
        // are dropped, and the offset goes back to 0.
        const QList<QJsonObject> page = co_await services_.backend.getChats(0);
        if (live) {
            const QList<GetChatItem> conversations = readConversations(page);
            loaded = ConversationMap::fromList(conversations);
            emit(state().with([&](ChatState &s) {
                s.conversations = loaded;
                s.conversationOffset = 0;
                // A full page means more may follow. With a limit of 20, 20 items leave
                // hasMoreConversations true and 19 make it false.
                s.hasMoreConversations = conversations.size() >= ChatState::conversationLimit;
                s.isLoadingMoreConversations = false;
            }));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (triggerLoading && live) {
        emit(state().with([](ChatState &s) { s.isConversationsLoading = false; }));
    }
    if (!failure) {
        co_return loaded;
    }
    if (!live) {
        co_return ConversationMap();  // signed out or gone meanwhile: nothing to report
    }
    const ApiException *api = asApiException(failure);
    const QString text = describeError(failure);
    // An expired refresh token logs the session out. A network failure during refresh, a 401 or a
    // 403 is only logged. All four return an empty map instead of throwing.
    if (dynamic_cast<const RefreshTokenExpiredException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadConversations: refresh token expired: ") + text);
        co_await services_.session.logout();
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
    // Other failures surface to the user when they are transport errors, and in every case they
    // are rethrown to the caller.
    if (isUserNotifiableTransportError(failure)) {
        services_.session.notifyError(failure);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> ChatCubit::loadMoreConversations() {
    if (!state().hasMoreConversations || state().isLoadingMoreConversations) {
        co_return;
    }
    const Liveness live = liveness();
    LoggerRepository &logger = services_.logger;
    // The next page starts one limit past the stored offset. With offset 0 and a limit of 20, it
    // requests offset 20 and stores 20 once the page arrives.
    const int offset = state().conversationOffset + ChatState::conversationLimit;
    emit(state().with([](ChatState &s) { s.isLoadingMoreConversations = true; }));
    std::exception_ptr failure;
    QList<qint64> pageIds;
    try {
        const QList<QJsonObject> json = co_await services_.backend.getChats(offset);
        if (!live) {
            co_return;
        }
        const QList<GetChatItem> page = readConversations(json);
        // An empty page ends pagination without moving the offset.
        if (page.isEmpty()) {
            emit(state().with([](ChatState &s) {
                s.hasMoreConversations = false;
                s.isLoadingMoreConversations = false;
            }));
            co_return;
        }
        emit(state().with([&](ChatState &s) {
            for (const GetChatItem &conversation : page) {
                s.conversations = s.conversations.inserted(conversation);
                pageIds.append(conversation->id);
            }
            s.conversationOffset = offset;
            s.hasMoreConversations = page.size() >= ChatState::conversationLimit;
            s.isLoadingMoreConversations = false;
        }));
        // Channels are activated only for the conversations of this page, after they have been
        // stored.
        co_await activateChannels(pageIds);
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
        co_await services_.session.logout();
        co_return;
    }
    if (dynamic_cast<const NetworkRefreshException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadMoreConversations: network error (not logging out): ") + text);
    } else if (dynamic_cast<const UnauthorizedException *>(api) != nullptr) {
        logger.error(QStringLiteral("loadMoreConversations: 401 (not logging out): ") + text);
    } else {
        logger.error(QStringLiteral("loadMoreConversations: unexpected error: ") + text);
        if (isUserNotifiableTransportError(failure)) {
            services_.session.notifyError(failure);
        }
    }
    // The loading flag is cleared after any failure of a live cubit, including after channel
    // activation fails with the page already stored.
    emit(state().with([](ChatState &s) { s.isLoadingMoreConversations = false; }));
}

QCoro::Task<void> ChatCubit::loadMessages() {
    const ChatState &current = state();
    // The pageInFlight_ check allows one page of the current thread at a time. An older
    // selection's page has a smaller generation and does not block a new thread.
    if (!current.selectedConversation || current.loadingMessages || pageInFlight_ == threadGeneration_) {
        co_return;
    }
    if (current.previousFetchMessages.isEmpty() && current.messageOffset > 0) {
        co_return;  // the last page came back empty: the thread is complete
    }
    const Liveness live = liveness();
    const qint64 conversationId = (*current.selectedConversation)->id;
    // The offset moves on only with a page that arrived, so a failed page is asked again.
    const int offset = current.previousFetchMessages.isEmpty() ? current.messageOffset
                                                               : current.messageOffset + ChatState::messageLimit;
    // Only the first page raises loadingMessages.
    if (offset == 0) {
        emit(state().with([](ChatState &s) { s.loadingMessages = true; }));
    }
    // Later pages show the screen's own indicator; this flag keeps them one at a time.
    const quint64 generation = threadGeneration_;
    pageInFlight_ = generation;
    const auto stillThisThread = [&] { return live && threadGeneration_ == generation; };

    std::optional<QList<QJsonObject>> json;
    std::exception_ptr failure;
    const TimeUtil::Stopwatch fetchTime(QStringLiteral("fetchMessages"));
    try {
        json = co_await guardedCall(services_.backend.getChatMessages(conversationId, offset));
    } catch (...) {
        failure = std::current_exception();
    }
    fetchTime.stop();
    // The marker is cleared only if it still belongs to this request.
    if (live && pageInFlight_ == generation) {
        pageInFlight_.reset();
    }
    QList<GetChatMessagesItem> page;
    // A message that fails to parse fails the whole page, just as a failed request does.
    if (!failure && json) {
        try {
            for (const QJsonObject &message : *json) {
                page.append(GetChatMessagesItem::fromJson(message));
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!stillThisThread()) {
        co_return;  // the selection reset the cursor (and the loading flag) meanwhile
    }
    // An empty result clears the flag without an error and leaves the cursor, so the same offset
    // is asked again next time.
    if (failure || !json) {
        emit(state().with([](ChatState &s) { s.loadingMessages = false; }));
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    emit(state().with([&](ChatState &s) {
        s.messageOffset = offset;
        s.previousFetchMessages = page;
        // Each message is merged through addMessage, not appended, into the thread already shown.
        MessageThread thread = s.selectedConversationMessages;
        for (const GetChatMessagesItem &message : std::as_const(page)) {
            thread = ChatStateOps::addMessage(thread, message);
        }
        s.selectedConversationMessages = thread;
        s.loadingMessages = false;
    }));
}

void ChatCubit::selectConversation(const GetChatItem &conversation) {
    ++threadGeneration_;
    // Reselecting the open conversation keeps its messages. The cursor is still reset, so the next
    // loadMessages starts again at offset 0 and merges into them.
    const bool same = state().selectedId() == conversation->id;
    emit(state().with([&](ChatState &s) {
        s.selectedConversation = conversation;
        if (!same) {
            s.selectedConversationMessages = MessageThread();
            s.loadingSelectedConversation = false;
        }
        s.previousFetchMessages.clear();
        s.messageOffset = 0;
        s.loadingMessages = false;
    }));
    // Reading is marked without waiting, for whatever conversation is selected when it runs.
    Detached::run(markMessagesAsRead(), QStringLiteral("markMessagesAsRead"));
}

QCoro::Task<void> ChatCubit::selectConversationById(qint64 conversationId) {
    const Liveness live = liveness();
    emit(state().with([](ChatState &s) { s.loadingSelectedConversation = true; }));
    try {
        // Refreshes the list without raising isConversationsLoading, so the requested conversation
        // can be found even if it arrived after the last load.
        co_await loadConversations(false);
    } catch (...) {
        if (live) {
            emit(state().with([](ChatState &s) { s.loadingSelectedConversation = false; }));
        }
        throw;
    }
    if (!live) {
        co_return;
    }
    const GetChatItem *found = state().conversations.find(conversationId);
    services_.logger.debug(QStringLiteral("Selecting conversation data: ") +
                           (found != nullptr ? found->toString() : QStringLiteral("null")));
    if (found == nullptr) {
        emit(state().with([](ChatState &s) { s.loadingSelectedConversation = false; }));
        co_return;
    }
    selectConversation(*found);
    // The first thread page and channel activation start detached. The loading flag is cleared
    // without waiting for them.
    Detached::run(loadMessages(), QStringLiteral("loadMessages"));
    Detached::run(activateConversation(conversationId, true), QStringLiteral("activateConversation"));
    emit(state().with([](ChatState &s) { s.loadingSelectedConversation = false; }));
}

void ChatCubit::clearSelectedConversation() {
    ++threadGeneration_;
    emit(state().with([](ChatState &s) {
        s.selectedConversation.reset();
        s.selectedConversationMessages = MessageThread();
        s.previousFetchMessages.clear();
        s.messageOffset = 0;
        s.loadingMessages = false;
    }));
}

void ChatCubit::setLoadingMoreMessages(bool loading) {
    emit(state().with([&](ChatState &s) { s.loadingMoreMessages = loading; }));
}

QCoro::Task<void> ChatCubit::markMessagesAsRead() {
    const std::optional<qint64> selected = state().selectedId();
    if (!selected) {
        co_return;
    }
    const Liveness live = liveness();
    co_await services_.backend.markMessagesAsRead(*selected);
    if (!live) {
        co_return;
    }
    // After the await, the conversation refreshed is the one selected now, which may differ from
    // the one marked read.
    if (const std::optional<qint64> still = state().selectedId()) {
        co_await updateConversation(*still);
    }
}
