/*
 * Polls the backend per call uuid with one QTimer each, kept in timers_ beside an attempt count in
 * attempts_; schedule adds a key to both maps and cancel removes it from both. schedule runs a
 * first tick at once and the timer runs the rest. Each tick counts one attempt, reads the status,
 * and either stops polling on a final status or sends /endCall again, stopping once the count
 * reaches maxAttempts_.
 */
#include "blocs/voip/call_end_reconciler.h"

#include <QPointer>
#include <QTimer>

#include "blocs/voip/voip_ports.h"
#include "core/detached.h"
#include "models/call/get_call_status.h"

CallEndReconciler::CallEndReconciler(Services services, std::chrono::milliseconds interval, int attempts,
                                     QObject *parent)
    : QObject(parent), services_(std::move(services)), interval_(interval), maxAttempts_(attempts) {}

void CallEndReconciler::schedule(const QString &uuid) {
    // An empty uuid is ignored.
    if (uuid.isEmpty()) {
        return;
    }
    // A null isLoggedIn means the check is skipped and polling goes ahead.
    if (services_.isLoggedIn && !services_.isLoggedIn()) {
        services_.log(QStringLiteral("reconcile: skip ") + uuid + QStringLiteral(" (not logged in)"));
        return;
    }
    // A second schedule for the same call keeps the running poller and its count.
    if (timers_.contains(uuid)) {
        services_.log(QStringLiteral("reconcile: already scheduled for ") + uuid);
        return;
    }
    services_.log(QStringLiteral("reconcile: scheduling backend reconciliation for ") + uuid);
    attempts_.insert(uuid, 0);
    auto *timer = new QTimer(this);
    timer->setInterval(interval_);
    // Ticks are not awaited by the timer: a slow tick may overlap the next one.
    connect(timer, &QTimer::timeout, this, [this, uuid] { Detached::run(tick(uuid), QStringLiteral("reconcile")); });
    timers_.insert(uuid, timer);
    timer->start();
    Detached::run(tick(uuid), QStringLiteral("reconcile"));
}

void CallEndReconciler::cancel(const QString &uuid) {
    // Deleting the timer stops its future ticks; a tick already running finishes but only cancels
    // again at most.
    if (QObject *timer = timers_.take(uuid)) {
        delete timer;
    }
    attempts_.remove(uuid);
}

void CallEndReconciler::cancelAll() {
    qDeleteAll(timers_);
    timers_.clear();
    attempts_.clear();
}

QCoro::Task<void> CallEndReconciler::tick(QString uuid) {
    // A tick queued before a cancel finds no timer and does nothing.
    if (!timers_.contains(uuid)) {
        co_return;
    }
    QPointer<CallEndReconciler> self(this);
    // Attempts count from 1; with maxAttempts_ 3, the immediate tick is attempt 1, two timer ticks
    // make 2 and 3, and the third then cancels.
    const int attempt = attempts_.value(uuid) + 1;
    attempts_.insert(uuid, attempt);
    // Copied into locals so the coroutine frame holds them across the awaits, apart from the
    // reconciler's members.
    const auto log = services_.log;
    CallBackend &backend = services_.backend;
    const auto deviceId = services_.deviceId;
    bool final = false;
    try {
        const QJsonObject reply = co_await backend.getCallStatus(uuid);
        const GetCallStatus status = GetCallStatus::fromJson(reply);
        const QString word = status.callStatus.value_or(QStringLiteral("null"));
        if (status.isFinal()) {
            log(QStringLiteral("reconcile: ") + uuid + QStringLiteral(" already final on backend (") + word +
                QStringLiteral("); disposing poller"));
            final = true;
        } else {
            log(QStringLiteral("reconcile: ") + uuid + QStringLiteral(" stuck non-final on backend (") + word +
                QStringLiteral(") on attempt ") + QString::number(attempt) + QStringLiteral(" — forcing /endCall"));
            try {
                QString device;
                // Without a deviceId function, /endCall is sent with an empty device.
                if (deviceId) {
                    device = co_await deviceId();
                }
                co_await backend.endCall(uuid, device);
                log(QStringLiteral("reconcile: /endCall issued for ") + uuid);
            } catch (const std::exception &e) {
                if (self) {  // the log goes to the engine, gone with this reconciler
                    log(QStringLiteral("reconcile: /endCall failed for ") + uuid + QStringLiteral(" (will retry): ") +
                        QString::fromUtf8(e.what()));
                }
            }
        }
    } catch (const std::exception &e) {
        if (self) {  // a request cancelled as the engine closes answers after it is gone
            log(QStringLiteral("reconcile: getCallStatus failed for ") + uuid + QStringLiteral(" (will retry): ") +
                QString::fromUtf8(e.what()));
        }
    }
    if (!self) {
        co_return;
    }
    if (final) {
        cancel(uuid);
    } else if (timers_.contains(uuid) && attempts_.value(uuid) >= maxAttempts_) {
        log(QStringLiteral("reconcile: attempt budget exhausted for ") + uuid + QStringLiteral("; disposing poller"));
        cancel(uuid);
    }
}
