#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class ChatCubit;
class LoggerRepository;

// Loads the open thread's pages: the first one on opening (a failure is kept, to be
// said with a retry rather than shown as an empty thread) and older ones as the user
// reaches the oldest message loaded.
class ThreadPaging : public QObject {
    Q_OBJECT
public:
    ThreadPaging(ChatCubit *chat, LoggerRepository *logger, QObject *parent = nullptr);

    QCoro::Task<void> loadFirstPage();
    void retryFirstPage();
    bool firstPageFailed() const { return firstPageFailed_; }
    // One older page, unless a page is on its way already.
    QCoro::Task<void> loadOlderPage();

Q_SIGNALS:
    void firstPageFailedChanged();

private:
    void setFirstPageFailed(bool failed);

    QPointer<ChatCubit> chat_;
    LoggerRepository *logger_ = nullptr;
    bool firstPageFailed_ = false;
};
