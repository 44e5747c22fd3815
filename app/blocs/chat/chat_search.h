#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "blocs/chat/chat_context.h"

// Search in the open conversation: only the newest query writes its results, and the
// user steps through them in a circle.
class ChatSearch {
public:
    explicit ChatSearch(ChatContext &context) : context_(context) {}
    ChatSearch(const ChatSearch &) = delete;
    ChatSearch &operator=(const ChatSearch &) = delete;

    void openMessageSearch();
    QCoro::Task<void> searchMessages(QString query);
    void searchNavigateNext();
    void searchNavigatePrev();
    void closeMessageSearch();

    // Signed out: replies still in flight drop out.
    void reset() { ++generation_; }

private:
    ChatContext &context_;
    quint64 generation_ = 0;
};
