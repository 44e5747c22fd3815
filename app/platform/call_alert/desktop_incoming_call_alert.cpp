#include "platform/call_alert/desktop_incoming_call_alert.h"

#include <QPointer>

#include <exception>

#include "core/detached.h"
#include "data/api/api_exceptions.h"

DesktopIncomingCallAlert::DesktopIncomingCallAlert(Services services, QObject *parent)
    : QObject(parent), services_(std::move(services)) {}

DesktopIncomingCallAlert::~DesktopIncomingCallAlert() {
    if (player_) {
        Detached::run(player_->stop(), QStringLiteral("[CallNotifier] stop ringtone"));
    }
}

void DesktopIncomingCallAlert::show(const QString &uuid, const QString &callerName) {
    const quint64 generation = ++generation_;
    active_ = true;
    if (presenter_ != nullptr && services_.ringingCall) {
        if (const std::optional<AppCallData> call = services_.ringingCall()) {
            presenter_->showIncomingCallDialog(*call);
        }
    }
    Detached::run(runAlert(uuid, callerName, generation), QStringLiteral("[CallNotifier] alert"));
}

void DesktopIncomingCallAlert::dismiss() {
    ++generation_;
    active_ = false;
    if (presenter_ != nullptr) {
        presenter_->dismissIncomingCallDialog();
    }
    Detached::run(runDismiss(), QStringLiteral("[CallNotifier] dismiss"));
}

QCoro::Task<void> DesktopIncomingCallAlert::runAlert(QString uuid, QString callerName, quint64 generation) {
    QPointer<DesktopIncomingCallAlert> self(this);
    if (services_.focusWindow) {
        try {
            services_.focusWindow();
        } catch (...) {
            // A window that cannot be raised still rings.
        }
    }
    co_await stopRingtone();
    if (!self || !isCurrent(generation)) {
        if (self) {
            Q_EMIT settled();
        }
        co_return;
    }

    std::shared_ptr<RingtonePlayer> player;
    if (services_.makePlayer) {
        player = std::shared_ptr<RingtonePlayer>(services_.makePlayer());
    }
    if (player) {
        player_ = player;
        std::exception_ptr failure;
        try {
            co_await player->start(services_.ringtoneFile);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_await player->stop();
            co_return;
        }
        if (failure) {
            warn(QStringLiteral("[CallNotifier] Failed to play ringtone: ") + describeError(failure));
        }
        if (failure || !isCurrent(generation)) {
            // The call left ringing while the ringtone was starting: it must not play on.
            if (player_ == player) {
                player_.reset();
            }
            co_await player->stop();
            if (!self) {
                co_return;
            }
        }
    }
    if (!isCurrent(generation)) {
        Q_EMIT settled();
        co_return;
    }

    if (services_.showNotification) {
        try {
            co_await services_.showNotification(uuid, callerName);
        } catch (...) {
            if (self) {
                warn(QStringLiteral("[CallNotifier] Desktop notification error: ") +
                     describeError(std::current_exception()));
            }
        }
        if (!self) {
            co_return;
        }
        // Dismissed while posting: the notification it posted must not stay behind. A newer
        // alert that is still ringing owns the same notification, so it is left alone then.
        if (!isCurrent(generation) && !active_ && services_.cancelNotification) {
            try {
                co_await services_.cancelNotification();
            } catch (...) {
            }
            if (!self) {
                co_return;
            }
        }
    }
    Q_EMIT settled();
}

QCoro::Task<void> DesktopIncomingCallAlert::runDismiss() {
    QPointer<DesktopIncomingCallAlert> self(this);
    if (services_.cancelNotification) {
        try {
            co_await services_.cancelNotification();
        } catch (...) {
            // Nothing to remove, or no server: the ringtone still stops.
        }
        if (!self) {
            co_return;
        }
    }
    co_await stopRingtone();
    if (self) {
        Q_EMIT settled();
    }
}

QCoro::Task<void> DesktopIncomingCallAlert::stopRingtone() {
    std::shared_ptr<RingtonePlayer> player = std::move(player_);
    player_.reset();
    if (player) {
        try {
            co_await player->stop();
        } catch (...) {
        }
    }
}

void DesktopIncomingCallAlert::warn(const QString &message) const {
    if (services_.warn) {
        services_.warn(message);
    }
}
