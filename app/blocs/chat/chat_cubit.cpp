/*
 * Holds the chat state and routes each request from the screens to one of its parts, which all
 * share a single context. It follows sign-in through the session's changed signal: a sign-out
 * resets the parts and the state and starts a new session, and a sign-in starts the real-time
 * connection in the background. Concurrent activations of the conversation list in one session
 * share a single load through a recorded flight that later callers await.
 */
#include "blocs/chat/chat_cubit.h"

#include "blocs/chat/chat_event_dispatcher.h"
#include "blocs/chat/chat_paging.h"
#include "blocs/chat/chat_search.h"
#include "blocs/chat/chat_subscriptions.h"
#include "core/detached.h"
#include "data/logger/logger_repository.h"

// The sign-in lifecycle, the activation shared by its callers, and the interface the
// screens use, handed to the part that does each job.

ChatCubit::ChatCubit(Services services, Timing timing, QObject *parent)
    : Cubit<ChatState>(ChatState{}, parent), context_(*this, services, timing) {
    // The handlers call events_ and paging_, which are only created below, so the subscriptions
    // must not deliver anything before the constructor returns.
    subscriptions_ = std::make_unique<ChatSubscriptions>(
        context_, ChatSubscriptions::Handlers{
                      [this](const QString &channel, const realtime::Publication &publication) {
                          events_->onPublication(channel, publication);
                      },
                      [this](const QSet<qint64> &conversationIds) { paging_->reloadAfterGap(conversationIds); }});
    // Each part gets only parts built before it: paging uses the subscriptions, and the dispatcher
    // and the commands use paging.
    paging_ = std::make_unique<ChatPaging>(context_, *subscriptions_);
    events_ = std::make_unique<ChatEventDispatcher>(context_, *paging_, isChatScreenOpen);
    commands_ = std::make_unique<ChatCommands>(context_, *paging_);
    search_ = std::make_unique<ChatSearch>(context_);
    // Read once here so that the first changed signal can tell a sign-out, or a switch of account,
    // from a first sign-in.
    wasLoggedIn_ = context_.services().session.isLoggedIn();
    connect(&context_.services().session, &ChatSession::changed, this, &ChatCubit::onSessionChanged);
}

// The connection goes first, so nothing arrives for the parts after it; the typing
// timers go with the event dispatcher. Closed first: work that resumes while the parts
// go (a refresh that was waiting) finds the engine gone and stops.
ChatCubit::~ChatCubit() {
    Cubit<ChatState>::close();
    subscriptions_.reset();
    events_.reset();
    search_.reset();
    commands_.reset();
    paging_.reset();
}

void ChatCubit::close() {
    // Unlike the destructor, no part is released and the subscriptions are left as they are.
    events_->cancelTypingTimers();
    Cubit<ChatState>::close();
}

QString ChatCubit::getChannel(qint64 conversationId) {
    return chatChannel(conversationId);
}

realtime::Client *ChatCubit::realtimeClient() const {
    return subscriptions_->client();
}

bool ChatCubit::hasSubscription(const QString &channel) const {
    return subscriptions_->hasSubscription(channel);
}

bool ChatCubit::isWired(const QString &channel) const {
    return subscriptions_->isWired(channel);
}

// A group shows its own name; any other conversation shows its participants' names, so
// participants named A and B give "A, B". No participants, or a missing conversation, give an
// empty string.
QString ChatCubit::getChatName(const std::optional<GetChatItem> &conversation) {
    if (!conversation) {
        return {};
    }
    if ((*conversation)->isGroup) {
        return (*conversation)->name;
    }
    QStringList names;
    for (const GetChatParticipantInfo &agent : (*conversation)->userParticipantsInfo) {
        names.append(agent.name);
    }
    return names.join(QStringLiteral(", "));
}

// Every change of the session (sign-in, sign-out, another client) ends the one before.
void ChatCubit::onSessionChanged() {
    const bool loggedIn = context_.services().session.isLoggedIn();
    // Traced: a first sign-in skips the reset and connects; a sign-out resets and does not
    // connect; a change from one signed-in account to another resets and then connects. A closed
    // cubit still resets but never connects.
    if (wasLoggedIn_) {
        resetForSignOut();
    }
    wasLoggedIn_ = loggedIn;
    if (loggedIn && !isClosed()) {
        context_.logger().info(QStringLiteral("Chat: signed in, connecting the real-time client"));
        // Started without awaiting, so the signal handler returns at once; the string labels the
        // detached task.
        Detached::run(initCentrifuge(), QStringLiteral("initCentrifuge"));
    }
}

// One user's conversations never reach the next: the connection, its channels, the
// state and the timers go, and work still running for the old session stops.
void ChatCubit::resetForSignOut() {
    context_.logger().info(QStringLiteral("Chat: signed out, resetting the chat engine"));
    // Bumped first, so every liveness taken before now reports false and work resuming after this
    // reset cannot write the old user's data into the new state.
    context_.beginSession();
    search_->reset();
    paging_->reset();
    events_->cancelTypingTimers();
    subscriptions_->reset();
    isChatScreenOpen = false;
    // A fresh default state goes out last, after the parts have dropped what they held.
    emit(ChatState{});
}

// Activation.

QCoro::Task<void> ChatCubit::activateConversations(bool triggerLoading) {
    // A running activation is joined only when it belongs to the current session and has not
    // finished; one left from before a sign-out is ignored and a new load starts.
    if (activation_ && activation_->session == context_.session() && !activation_->done.isCompleted()) {
        co_await joinActivation(*activation_, triggerLoading);
        co_return;
    }
    const ChatLiveness live = context_.liveness();
    Completion<void> done;
    // Recorded before the first await, so a caller arriving while the load runs finds it and joins
    // instead of loading again.
    activation_ = ActivationFlight{context_.session(), triggerLoading, done};
    // The failure is held instead of rethrown at once because the flight must be cleared and its
    // joiners woken before this caller sees it.
    std::exception_ptr failure;
    try {
        co_await runActivation(triggerLoading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared only while the cubit still lives in the same session and the recorded flight is
    // still this one, compared by its completion; a newer flight is left in place.
    if (live && activation_ && activation_->done == done) {
        activation_.reset();
    }
    // Finishing wakes every joined caller, which then sees the same failure as this one, if there
    // is one.
    done.finish(failure);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ChatCubit::joinActivation(ActivationFlight flight, bool triggerLoading) {
    const ChatLiveness live = context_.liveness();
    // The running activation may not show its loading; this caller asked for it.
    const bool showLoading = triggerLoading && !flight.showsLoading;
    if (showLoading) {
        emit(state().with([](ChatState &s) { s.isConversationsLoading = true; }));
    }
    std::exception_ptr failure;
    try {
        co_await flight.done;
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is cleared only while the cubit lives in the same session, so nothing is emitted
    // into a destroyed or reset engine.
    if (showLoading && live) {
        emit(state().with([](ChatState &s) { s.isConversationsLoading = false; }));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ChatCubit::runActivation(bool triggerLoading) {
    context_.logger().info(QStringLiteral("Activating Conversations"));
    const ChatLiveness live = context_.liveness();
    const ConversationMap conversations = co_await paging_->loadConversations(triggerLoading);
    // Channels are activated for the loaded conversations only; a sign-out during the load, or an
    // empty list, ends the activation with no subscriptions made.
    if (!live || conversations.isEmpty()) {
        co_return;
    }
    co_await subscriptions_->activateChannels(conversations.ids());
}

// The connection, channels and presence.

QCoro::Task<void> ChatCubit::initCentrifuge() {
    // From here on, each call hands its work to the part that does it and returns that part's
    // task, so awaiting it awaits the part.
    return subscriptions_->connectClient();
}

QCoro::Task<void> ChatCubit::activateConversation(qint64 conversationId, bool manageSubscription) {
    return subscriptions_->activateConversation(conversationId, manageSubscription);
}

QCoro::Task<void> ChatCubit::addSubscription(QString channel) {
    return subscriptions_->addSubscription(std::move(channel));
}

QCoro::Task<void> ChatCubit::addSubscriptionForChats(QList<qint64> conversationIds) {
    return subscriptions_->addSubscriptionForChats(std::move(conversationIds));
}

void ChatCubit::handleSubscription(const QString &channel) {
    subscriptions_->handleSubscription(channel);
}

QCoro::Task<void> ChatCubit::updatePresenceInfoMap(qint64 conversationId) {
    return subscriptions_->updatePresenceInfoMap(conversationId);
}

QCoro::Task<void> ChatCubit::updatePresenceInfoMapFromConversationIds(QList<qint64> conversationIds) {
    return subscriptions_->updatePresenceInfoMapFromConversationIds(std::move(conversationIds));
}

void ChatCubit::updateActiveParticipantMap(const QString &channel, bool isActive, const QString &type, qint64 userId,
                                           const QString &username) {
    subscriptions_->updateActiveParticipantMap(channel, isActive, type, userId, username);
}

// Pages and selection.

QCoro::Task<void> ChatCubit::updateConversation(qint64 conversationId) {
    return paging_->updateConversation(conversationId);
}

QCoro::Task<ConversationMap> ChatCubit::loadConversations(bool triggerLoading) {
    return paging_->loadConversations(triggerLoading);
}

QCoro::Task<void> ChatCubit::loadMoreConversations() {
    return paging_->loadMoreConversations();
}

QCoro::Task<void> ChatCubit::loadMessages() {
    return paging_->loadMessages();
}

void ChatCubit::selectConversation(const GetChatItem &conversation) {
    paging_->selectConversation(conversation);
}

QCoro::Task<void> ChatCubit::selectConversationById(qint64 conversationId) {
    return paging_->selectConversationById(conversationId);
}

void ChatCubit::clearSelectedConversation() {
    paging_->clearSelectedConversation();
}

void ChatCubit::setLoadingMoreMessages(bool loading) {
    paging_->setLoadingMoreMessages(loading);
}

QCoro::Task<void> ChatCubit::markMessagesAsRead() {
    return paging_->markMessagesAsRead();
}

// Commands.

QCoro::Task<bool> ChatCubit::sendChatMessage(QString content, qint64 conversationId,
                                             std::optional<QList<OutgoingChatFile>> files,
                                             std::optional<qint64> replyToMessageId, std::optional<QString> caption,
                                             SendFailureReport report) {
    // The report choice passes through unchanged: the commands decide whether a failure is shown
    // to the user or rethrown.
    return commands_->sendChatMessage(std::move(content), conversationId, std::move(files), replyToMessageId,
                                      std::move(caption), report);
}

QCoro::Task<void> ChatCubit::editMessage(std::optional<QString> caption, qint64 messageId, QString content) {
    return commands_->editMessage(std::move(caption), messageId, std::move(content));
}

QCoro::Task<void> ChatCubit::deleteMessage(GetChatMessagesItem message) {
    return commands_->deleteMessage(std::move(message));
}

QCoro::Task<void> ChatCubit::reactToMessage(QString emoji, qint64 messageId) {
    return commands_->reactToMessage(std::move(emoji), messageId);
}

QCoro::Task<void> ChatCubit::forwardMessage(qint64 messageId, QList<qint64> targetConversationIds) {
    return commands_->forwardMessage(messageId, std::move(targetConversationIds));
}

void ChatCubit::updateMessageMedia(
    qsizetype mediaIndex, const std::function<GetChatMessagesItemMedia(const GetChatMessagesItemMedia &)> &update,
    const MessageId &messageId) {
    commands_->updateMessageMedia(mediaIndex, update, messageId);
}

QCoro::Task<void> ChatCubit::notifyTyping(bool isTyping, std::optional<qint64> conversationId) {
    return commands_->notifyTyping(isTyping, conversationId);
}

// Both toggles share one command; the flag picks mute (false) or pin (true).
QCoro::Task<void> ChatCubit::toggleMute(qint64 conversationId) {
    return commands_->toggleFlag(conversationId, false);
}

QCoro::Task<void> ChatCubit::togglePin(qint64 conversationId) {
    return commands_->toggleFlag(conversationId, true);
}

// Search.

void ChatCubit::openMessageSearch() {
    search_->openMessageSearch();
}

QCoro::Task<void> ChatCubit::searchMessages(QString query) {
    return search_->searchMessages(std::move(query));
}

void ChatCubit::searchNavigateNext() {
    search_->searchNavigateNext();
}

void ChatCubit::searchNavigatePrev() {
    search_->searchNavigatePrev();
}

void ChatCubit::closeMessageSearch() {
    search_->closeMessageSearch();
}
