/*
 * Implements a one-shot wait for input permission. run sets up a poll timer, a time-out, the
 * plug-in's connection notice and an application-activation hook, each of which calls check. check
 * starts an askOnce question, and a true answer reaches resolve through settle. resolve emits
 * resolved, which run awaits before tearing everything down and returning the result.
 */
#include "remote_control/consent/permission_wait.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <exception>

#include "completion/signal_wait.h"
#include "remote_control/consent/input_permission.h"

PermissionWait::PermissionWait(InputPermission &permission, Timing timing, Log log, QObject *parent)
    : QObject(parent), permission_(permission), timing_(timing), log_(std::move(log)) {}

namespace {

// One question to the plug-in; only a true answer settles the wait.
QCoro::Task<void> askOnce(QPointer<PermissionWait> wait, InputPermission *permission, QString source,
                          std::function<void(const QString &)> log) {
    // The wait is held through a QPointer, so an answer arriving after the wait is destroyed is
    // dropped; a false answer or an error leaves the wait running for the next source.
    bool granted = false;
    try {
        granted = co_await permission->isGranted();
    } catch (const std::exception &e) {
        if (wait) {
            log(QStringLiteral("isPermissionGranted %1 error: %2").arg(source, QString::fromUtf8(e.what())));
        }
        co_return;
    }
    if (wait && granted) {
        wait->settle(true, source);
    }
}

}  // namespace

void PermissionWait::resolve(bool value, const QString &source) {
    // Calls outside run, or after the first resolution, are ignored, so a late answer or a timer
    // firing after run has ended changes nothing.
    if (!running_ || resolved_) {
        return;
    }
    resolved_ = true;
    result_ = value;
    log_(QStringLiteral("_waitForAccessibilityPermission resolved=%1 via %2")
             .arg(value ? QStringLiteral("true") : QStringLiteral("false"), source));
    Q_EMIT resolved();
}

// One question to the plug-in; only a true answer settles the wait.
void PermissionWait::check(const QString &source) {
    askOnce(QPointer<PermissionWait>(this), &permission_, source, log_);
}

QCoro::Task<bool> PermissionWait::run() {
    running_ = true;
    resolved_ = false;
    result_ = false;
    QTimer poll;
    poll.setInterval(timing_.poll);
    connect(&poll, &QTimer::timeout, this, [this] { check(QStringLiteral("poll")); });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [this] { resolve(false, QStringLiteral("timeout")); });
    const QMetaObject::Connection notice = connect(&permission_, &InputPermission::connectionNotice, this,
                                                   [this] { check(QStringLiteral("connectionStream")); });
    QMetaObject::Connection lifecycle;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                // The delayed check is bound to this object, so it is dropped if the wait is
                // destroyed first.
                QTimer::singleShot(timing_.afterResume, this, [this] { check(QStringLiteral("lifecycle")); });
            }
        });
    }
    poll.start();
    timeout.start(timing_.timeout);
    permission_.listen(true);
    check(QStringLiteral("initialCheck"));
    // The initial check may already have resolved the wait if the answer came without suspending,
    // and resolved would then not be emitted again.
    if (!resolved_) {
        const QPointer<PermissionWait> self(this);
        if (!co_await nextSignal(this, &PermissionWait::resolved) && !self) {
            co_return false;  // gone while waiting: nothing of it may be touched
        }
    }
    poll.stop();
    timeout.stop();
    disconnect(notice);
    disconnect(lifecycle);
    permission_.listen(false);
    running_ = false;
    co_return result_;
}

void PermissionWait::abort() {
    resolve(false, QStringLiteral("abort"));
}
