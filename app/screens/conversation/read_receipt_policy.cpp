/*
 * Decides when the open thread is marked read. A change restarts a single-shot rest timer; when
 * the rest ends, the chat engine's markMessagesAsRead runs detached if the thread is on screen,
 * and otherwise the change is remembered until visibilityChanged finds the thread shown and starts
 * a new rest. Opening marks the thread at once when it is seen.
 */
#include "screens/conversation/read_receipt_policy.h"

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

ReadReceiptPolicy::ReadReceiptPolicy(ChatCubit *chat, LoggerRepository *logger, std::function<bool()> isShownToUser,
                                     std::chrono::milliseconds rest, QObject *parent)
    : QObject(parent), chat_(chat), logger_(logger), isShownToUser_(std::move(isShownToUser)) {
    rest_.setSingleShot(true);
    rest_.setInterval(rest);
    connect(&rest_, &QTimer::timeout, this, &ReadReceiptPolicy::restEnded);
}

void ReadReceiptPolicy::threadChanged() {
    // Restarting a running timer pushes the rest back: five messages 100 ms apart with a 500 ms
    // rest end in one mark, 500 ms after the last message.
    rest_.start();
}

void ReadReceiptPolicy::visibilityChanged() {
    // Hiding the thread does nothing here, and showing it with nothing pending sends nothing
    // either.
    if (unseenChanges_ && isShownToUser_()) {
        unseenChanges_ = false;
        rest_.start();
    }
}

void ReadReceiptPolicy::flush() {
    if (rest_.isActive()) {
        rest_.stop();
        restEnded();
    }
}

void ReadReceiptPolicy::restEnded() {
    if (!isShownToUser_()) {
        unseenChanges_ = true;  // no receipts for a thread nobody sees
        return;
    }
    Detached::run(markRead(QStringLiteral("markMessagesAsRead failed: ")), QStringLiteral("Read marking"));
}

QCoro::Task<void> ReadReceiptPolicy::opened() {
    if (isShownToUser_()) {
        co_await markRead(QStringLiteral("markMessagesAsRead on open failed: "));
    } else {
        unseenChanges_ = true;
    }
}

QCoro::Task<void> ReadReceiptPolicy::markRead(QString failurePrefix) {
    QPointer<ReadReceiptPolicy> self(this);
    QPointer<ChatCubit> chat = chat_;
    LoggerRepository *logger = logger_;  // the screen may be gone when the request ends
    if (!chat) {
        co_return;
    }
    ++inFlight_;
    std::exception_ptr failure;
    try {
        co_await chat->markMessagesAsRead();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        --inFlight_;
    }
    if (failure && logger) {
        logger->warning(failurePrefix + describeError(failure) + u'\n');
    }
}
