/*
 * Jumps to a message in two phases. ensureMessageLoaded calls the chat's loadMessages page by page
 * until the id appears in the selected conversation. scrollTo then waits a settle interval and
 * asks the view's showMessage callback to scroll to the row and flash it, emitting jumped on
 * success. jumpTo chains the two for the reply quote, and goToCurrentSearchHit does the same for
 * the engine's current hit. After every co_await a QPointer is checked, because the jumper or the
 * chat can be destroyed while the coroutine is suspended.
 */
#include "ui/conversation_search/message_jumper.h"

#include <QScopeGuard>
#include <QTimer>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "core/owned_sleep.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

MessageJumper::MessageJumper(ShowMessage showMessage, ChatCubit *chat, LoggerRepository *logger, QObject *parent)
    : QObject(parent), showMessage_(std::move(showMessage)), chat_(chat), logger_(logger) {}

bool MessageJumper::isFound(qint64 messageId) const {
    // False once the chat is gone, as chat_ is a QPointer.
    return chat_ && chat_->state().selectedConversationMessages.containsId(MessageId::fromNumber(messageId));
}

QCoro::Task<bool> MessageJumper::ensureMessageLoaded(qint64 messageId) {
    if (isFound(messageId)) {
        co_return true;
    }
    QPointer<ChatCubit> chat = chat_;
    QPointer<MessageJumper> self(this);
    if (!chat) {
        co_return false;
    }
    // The list's own paging stays out while this runs; a flag it had already set stays.
    // Whatever way this ends (the screen gone meanwhile too), a flag set here goes down,
    // or older pages would never load again.
    const bool setFlag = !chat->state().loadingMoreMessages;
    if (setFlag) {
        chat->setLoadingMoreMessages(true);
    }
    // The guard captures the QPointer copy, so the flag is only lowered while the chat still
    // exists, whichever co_return ends the coroutine.
    const auto lowerFlag = qScopeGuard([chat, setFlag] {
        if (setFlag && chat) {
            chat->setLoadingMoreMessages(false);
        }
    });
    // Taken before paging starts, so a switch to another conversation during the loop can be
    // detected.
    const std::optional<qint64> conversation = chat->state().selectedId();
    // The timing is copied so setTiming during a run does not change it. With the defaults there
    // are at most 10 loads, each followed by a 50 ms wait.
    const Timing timing = timing_;
    bool found = false;
    for (int round = 0; round < timing.maxPages; ++round) {
        std::exception_ptr failure;
        try {
            co_await chat->loadMessages();
        } catch (...) {
            // The exception is only stored here, since C++ allows no co_await in a handler; it is
            // reported after the liveness checks below.
            failure = std::current_exception();
        }
        if (!self) {
            co_return false;  // the screen closed during the load: `this` is gone
        }
        co_await OwnedSleep(this, timing.pageSpacing);
        if (!self || !chat || chat->state().selectedId() != conversation) {
            co_return false;  // another conversation's pages are not this jump's to load
        }
        if (failure) {
            if (logger_) {
                logger_->warning(QStringLiteral("Loading older messages for a jump failed: ") + describeError(failure));
            }
            break;
        }
        if (isFound(messageId)) {
            found = true;
            break;
        }
        const ChatState &state = chat->state();
        // An empty thread or an empty last fetch means there is no older page left to load.
        if (state.selectedConversationMessages.isEmpty() || state.previousFetchMessages.isEmpty()) {
            break;  // no older page came back
        }
    }
    // Stays false when the load failed, the pages ran out, or maxPages loads passed without the
    // message appearing.
    co_return found;
}

QCoro::Task<bool> MessageJumper::scrollTo(qint64 messageId) {
    QPointer<MessageJumper> self(this);
    if (!showMessage_) {
        co_return false;
    }
    // Gives the newly loaded rows a frame to be laid out before the view looks for the message's
    // row.
    co_await OwnedSleep(this, timing_.settle);
    if (!self) {
        co_return false;
    }
    if (!showMessage_(MessageId::fromNumber(messageId))) {
        if (logger_) {
            logger_->debug(QStringLiteral("No key found for message id: ") + QString::number(messageId));
        }
        co_return false;
    }
    if (logger_) {
        logger_->debug(QStringLiteral("Found key for message id: ") + QString::number(messageId));
    }
    Q_EMIT jumped(messageId);
    co_return true;
}

QCoro::Task<bool> MessageJumper::jumpTo(qint64 messageId) {
    QPointer<MessageJumper> self(this);
    const bool loaded = co_await ensureMessageLoaded(messageId);
    // A missing message or a destroyed jumper ends the jump without scrolling.
    if (!self || !loaded || !isFound(messageId)) {
        co_return false;
    }
    const bool scrolled = co_await scrollTo(messageId);
    co_return scrolled;
}

void MessageJumper::goToCurrentSearchHit() {
    // After the next frame: the engine's index has moved by then.
    QTimer::singleShot(0, this, [this] { Detached::run(goToHit(), QStringLiteral("Search jump")); });
}

QCoro::Task<void> MessageJumper::goToHit() {
    QPointer<MessageJumper> self(this);
    if (!chat_) {
        co_return;
    }
    const std::optional<qint64> hit = chat_->state().currentSearchHighlightId();
    if (!hit) {
        co_return;
    }
    // The load result is not checked; scrollTo still runs, and it returns false when the view has
    // no row for the hit.
    co_await ensureMessageLoaded(*hit);
    if (!self) {
        co_return;
    }
    co_await scrollTo(*hit);
}
