#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

class InputPermission;

// Waits until the input permission is there, asking the plug-in itself each time some
// source suggests it may be: at the start, every poll, on the plug-in's connection notice
// and when the application becomes active again. Ends false when aborted or after the
// time-out. The first source to settle wins; the wait always releases its timers and
// listeners.
class PermissionWait : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds poll{2000};
        std::chrono::milliseconds afterResume{300};
        std::chrono::milliseconds timeout{120000};
    };
    using Log = std::function<void(const QString &)>;

    PermissionWait(InputPermission &permission, Timing timing, Log log, QObject *parent = nullptr);

    QCoro::Task<bool> run();
    // Ends the running wait with false.
    void abort();
    // Ends the running wait with `value`, naming where it came from; later calls do nothing.
    void settle(bool value, const QString &source) { resolve(value, source); }

private:
    void check(const QString &source);
    void resolve(bool value, const QString &source);

    InputPermission &permission_;
    Timing timing_;
    Log log_;
    bool running_ = false;
    bool resolved_ = false;
    bool result_ = false;

Q_SIGNALS:
    void resolved();
};
