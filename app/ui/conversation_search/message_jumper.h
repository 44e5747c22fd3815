#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

#include "models/chat/message_id.h"

class ChatCubit;
class LoggerRepository;

// Brings a message of the open thread into view: pages older messages in until it is
// loaded (a bounded number of pages, spaced apart), scrolls its row into view and
// flashes it. Used by the reply quote and by the search's current hit.
class MessageJumper : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int maxPages = 10;
        std::chrono::milliseconds pageSpacing{50};
        std::chrono::milliseconds settle{16};  // a frame for the rows to be laid out
    };

    // Scrolls a loaded message's row into view and flashes it; false when it has no row.
    using ShowMessage = std::function<bool(const MessageId &id)>;

    // `showMessage` belongs to the view the jumper is a child of.
    MessageJumper(ShowMessage showMessage, ChatCubit *chat, LoggerRepository *logger = nullptr,
                  QObject *parent = nullptr);

    void setTiming(Timing timing) { timing_ = timing; }

    // Whether the message is in the thread, after paging older messages in as needed.
    QCoro::Task<bool> ensureMessageLoaded(qint64 messageId);
    // The reply quote's jump: true when the row was scrolled to and flashed.
    QCoro::Task<bool> jumpTo(qint64 messageId);
    // After the next frame, to the engine's current search hit.
    void goToCurrentSearchHit();

    bool isFound(qint64 messageId) const;

Q_SIGNALS:
    // The row of this message was scrolled into view and flashed.
    void jumped(qint64 messageId);

private:
    QCoro::Task<bool> scrollTo(qint64 messageId);
    QCoro::Task<void> goToHit();

    ShowMessage showMessage_;
    QPointer<ChatCubit> chat_;
    LoggerRepository *logger_ = nullptr;
    Timing timing_;
};
