#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

class ChatCubit;
class LoggerRepository;

// When the open thread is marked read: on opening, and once the thread has rested for a
// while after a change, so that a burst of messages costs one receipt. Nothing is marked
// while the user cannot see the thread; what changed meanwhile is marked once it is shown.
class ReadReceiptPolicy : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultRest{500};

    ReadReceiptPolicy(ChatCubit *chat, LoggerRepository *logger, std::function<bool()> isShownToUser,
                      std::chrono::milliseconds rest = kDefaultRest, QObject *parent = nullptr);

    // The thread changed: marked read once it has rested.
    void threadChanged();
    // The thread was shown or hidden: what changed while it was hidden waits for a rest.
    void visibilityChanged();
    // The thread opened with its first page: marked now when seen, otherwise once shown.
    QCoro::Task<void> opened();

    // Ends a rest now (tests, instead of waiting it out).
    void flush();
    // Whether a mark waits for the thread to rest.
    bool isResting() const { return rest_.isActive(); }
    // Marks sent and not answered yet.
    int inFlight() const { return inFlight_; }

private:
    void restEnded();
    QCoro::Task<void> markRead(QString failurePrefix);

    QPointer<ChatCubit> chat_;
    LoggerRepository *logger_ = nullptr;
    std::function<bool()> isShownToUser_;
    QTimer rest_;
    bool unseenChanges_ = false;  // changes arrived while the thread was not on screen
    int inFlight_ = 0;
};
