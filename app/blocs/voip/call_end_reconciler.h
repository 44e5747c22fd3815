#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class CallBackend;

// After a call ends, asks the backend for the call's status at once and then every
// interval, at most `attempts` times, until it is final ("Hangup", "Rejected",
// "Finished"), forcing "/endCall" again each time it is not. One poller per call.
class CallEndReconciler : public QObject {
    Q_OBJECT
public:
    struct Services {
        CallBackend &backend;
        std::function<QCoro::Task<QString>()> deviceId;
        std::function<bool()> isLoggedIn;
        std::function<void(const QString &)> log;
    };

    CallEndReconciler(Services services, std::chrono::milliseconds interval, int attempts, QObject *parent = nullptr);

    void schedule(const QString &uuid);
    void cancel(const QString &uuid);
    void cancelAll();
    bool isScheduled(const QString &uuid) const { return timers_.contains(uuid); }
    int attemptsOf(const QString &uuid) const { return attempts_.value(uuid); }

private:
    QCoro::Task<void> tick(QString uuid);

    Services services_;
    std::chrono::milliseconds interval_;
    int maxAttempts_;
    QHash<QString, QObject *> timers_;  // the call's QTimer
    QHash<QString, int> attempts_;
};
