/*
 * Folds refresh requests for each conversation into shared fetches. refresh stores each callback
 * in the conversation's entry and queues one start for the next event-loop turn. startDue starts
 * every queued conversation, and run awaits the fetch, starts a follow-up if requests came in
 * meanwhile, then answers the callbacks it took. An entry's asked and fetching flags track a
 * wanted fetch and a running one. generation_ and anchor_ let a returning fetch notice a reset or
 * the object's end.
 */
#include "blocs/chat/conversation_refresh.h"

#include <QPointer>

#include <utility>

#include "blocs/chat/chat_context.h"
#include "completion/completion.h"
#include "core/detached.h"

ConversationRefresh::ConversationRefresh(ChatContext &context, Fetch fetch)
    : context_(context), fetch_(std::move(fetch)) {}

ConversationRefresh::~ConversationRefresh() {
    endWaiting();
}

void ConversationRefresh::refresh(qint64 conversationId, Then then) {
    // Without a live context nothing is recorded, and the caller hears false at once.
    if (!context_.liveness()) {
        if (then) {
            then(false);
        }
        return;
    }
    Conversation &conversation = conversations_[conversationId];
    if (then) {
        conversation.next.append(std::move(then));
    }
    if (conversation.asked) {
        return;
    }
    conversation.asked = true;
    if (conversation.fetching) {
        return;  // starts when the fetch on its way ends
    }
    due_.append(conversationId);
    // One queued start serves every request made in this turn; later ids only join due_.
    if (!startQueued_) {
        startQueued_ = true;
        QMetaObject::invokeMethod(
            &anchor_, [this] { startDue(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<void> ConversationRefresh::refresh(qint64 conversationId) {
    Completion<void> done;
    refresh(conversationId, [done](bool) mutable { done.complete(); });
    co_await done;
}

void ConversationRefresh::reset() {
    ++generation_;
    endWaiting();
}

void ConversationRefresh::endWaiting() {
    // Callbacks are moved out and the tables cleared before any callback runs, so a callback that
    // calls refresh again starts from empty tables instead of changing them mid-loop.
    QList<Then> waiting;
    for (Conversation &conversation : conversations_) {
        waiting.append(std::move(conversation.next));
    }
    conversations_.clear();
    due_.clear();
    for (const Then &then : std::as_const(waiting)) {
        then(false);
    }
}

void ConversationRefresh::startDue() {
    startQueued_ = false;
    const QList<qint64> due = std::exchange(due_, {});
    for (const qint64 conversationId : due) {
        start(conversationId);
    }
}

void ConversationRefresh::start(qint64 conversationId) {
    const auto found = conversations_.find(conversationId);
    // An entry that was cleared, or already started since it was queued, is skipped.
    if (found == conversations_.end() || !found->asked || found->fetching) {
        return;
    }
    found->asked = false;
    found->fetching = true;
    Detached::run(run(conversationId, std::exchange(found->next, {})), QStringLiteral("updateConversation"));
}

QCoro::Task<void> ConversationRefresh::run(qint64 conversationId, QList<Then> waiting) {
    const QPointer<QObject> anchor(&anchor_);
    const quint64 generation = generation_;
    try {
        co_await fetch_(conversationId);
    } catch (...) {
        // The fetch logs its own failures; whoever waits goes on as after a failed fetch.
    }
    // A reset bumps generation_ and clears the entries, so a fetch from before it leaves the new
    // entries alone; its own callbacks are still answered below.
    if (anchor && generation == generation_) {
        // Requests that came while this fetch was on its way get their own, now.
        const auto found = conversations_.find(conversationId);
        if (found != conversations_.end()) {
            found->fetching = false;
            if (found->asked) {
                start(conversationId);
            } else {
                conversations_.erase(found);
            }
        }
    }
    for (const Then &then : std::as_const(waiting)) {
        then(true);
    }
}
