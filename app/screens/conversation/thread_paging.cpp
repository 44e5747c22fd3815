/*
 * Drives the chat engine's loadMessages for the open thread. The first page loads on opening; its
 * failure is kept in a flag with a change signal and can be retried on demand. Older pages are
 * guarded by the engine's loading flags, so that only one page is on its way at a time.
 */
#include "screens/conversation/thread_paging.h"

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

ThreadPaging::ThreadPaging(ChatCubit *chat, LoggerRepository *logger, QObject *parent)
    : QObject(parent), chat_(chat), logger_(logger) {}

void ThreadPaging::setFirstPageFailed(bool failed) {
    // Said as a failure with a retry, not shown as an empty conversation.
    firstPageFailed_ = failed;
    Q_EMIT firstPageFailedChanged();
}

QCoro::Task<void> ThreadPaging::loadFirstPage() {
    QPointer<ThreadPaging> self(this);
    QPointer<ChatCubit> chat = chat_;
    if (!chat) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await chat->loadMessages();
    } catch (...) {
        failure = std::current_exception();
    }
    // A success leaves the flag as it is, since retryFirstPage has already lowered it. A failure
    // that ends after this object is destroyed is dropped without logging.
    if (!failure || !self) {
        co_return;
    }
    if (logger_) {
        logger_->warning(QStringLiteral("loadMessages on open failed: ") + describeError(failure));
    }
    setFirstPageFailed(true);
}

void ThreadPaging::retryFirstPage() {
    setFirstPageFailed(false);
    Detached::run(loadFirstPage(), QStringLiteral("Retry messages"));
}

QCoro::Task<void> ThreadPaging::loadOlderPage() {
    QPointer<ChatCubit> chat = chat_;
    LoggerRepository *logger = logger_;  // the screen may be gone when the page ends
    if (!chat) {
        co_return;
    }
    const ChatState &state = chat->state();
    // There is nothing to page from while any load runs, while no thread is selected, or while
    // none of its messages are loaded.
    if (state.loadingMessages || state.loadingMoreMessages || !state.selectedConversation ||
        state.selectedConversationMessages.isEmpty()) {
        co_return;
    }
    chat->setLoadingMoreMessages(true);
    std::exception_ptr failure;
    try {
        co_await chat->loadMessages();
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag goes down whatever became of the page, or paging would stop for good.
    if (chat) {
        chat->setLoadingMoreMessages(false);
    }
    if (failure && logger) {
        logger->warning(QStringLiteral("Loading older messages failed: ") + describeError(failure));
    }
}
