#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class ChatContext;

// Fetches of single conversation records, folded together. The requests for one
// conversation made in one turn of the event loop share one fetch; a request made while
// that conversation's fetch is on its way shares the next one, which starts when the
// first ends. A request is answered once a fetch that started after it has been applied
// (or has failed and been logged), so whatever the caller reads then, such as the unread
// count or the name a notification shows, is as fresh as its own fetch would have been.
// A burst of messages to one conversation thus costs one fetch instead of one each.
class ConversationRefresh {
public:
    // `fetch` loads one record and applies it; it handles its own failures.
    using Fetch = std::function<QCoro::Task<void>(qint64 conversationId)>;
    // Called once per request: `ran` after the fetch, false when the request ended
    // without one (signed out, or the engine went). Followers wait as a callback rather
    // than a suspended coroutine, so a backlog of thousands of messages stays small.
    using Then = std::function<void(bool ran)>;

    ConversationRefresh(ChatContext &context, Fetch fetch);
    ~ConversationRefresh();
    ConversationRefresh(const ConversationRefresh &) = delete;
    ConversationRefresh &operator=(const ConversationRefresh &) = delete;

    void refresh(qint64 conversationId, Then then);
    QCoro::Task<void> refresh(qint64 conversationId);

    // Signed out: waiting requests end without a fetch, fetches on their way are forgotten.
    void reset();

private:
    struct Conversation {
        bool asked = false;  // a fetch is wanted that has not started yet
        QList<Then> next;    // who waits for it
        bool fetching = false;
    };

    void startDue();
    void start(qint64 conversationId);
    QCoro::Task<void> run(qint64 conversationId, QList<Then> waiting);
    void endWaiting();

    ChatContext &context_;
    Fetch fetch_;
    QHash<qint64, Conversation> conversations_;
    QList<qint64> due_;  // in the order they were first asked for
    bool startQueued_ = false;
    quint64 generation_ = 0;  // bumped by reset: fetches of before drop out
    QObject anchor_;          // queued starts and returning fetches find it gone with this
};
