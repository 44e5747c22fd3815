#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "blocs/voip/voip_ports.h"
#include "models/call/app_call_data.h"
#include "platform/call_alert/incoming_call_dialog_presenter.h"
#include "platform/call_alert/ringtone_player.h"

// The incoming-call alert of the desktop: brings the window forward, loops the ringtone,
// posts the call notification and shows the incoming-call dialog; a dismissal stops the
// ringtone, removes the notification and closes the dialog.
//
// Every alert has a generation. Starting the ringtone and posting the notification take
// time; when the call has left ringing meanwhile (dismissed, or replaced by a newer
// alert), whatever the stale alert still started is stopped or removed at once, so an
// old ring never plays on beside a newer one or after the call ended.
class DesktopIncomingCallAlert : public QObject, public IncomingCallAlert {
    Q_OBJECT
public:
    struct Services {
        std::function<void()> focusWindow;
        std::function<std::unique_ptr<RingtonePlayer>()> makePlayer;
        QString ringtoneFile;
        std::function<QCoro::Task<void>(QString callId, QString callerName)> showNotification;
        std::function<QCoro::Task<void>()> cancelNotification;
        // The ringing call's record for the dialog (absent: no dialog).
        std::function<std::optional<AppCallData>()> ringingCall;
        std::function<void(const QString &)> warn;
    };

    explicit DesktopIncomingCallAlert(Services services, QObject *parent = nullptr);
    ~DesktopIncomingCallAlert() override;

    void show(const QString &uuid, const QString &callerName) override;
    void dismiss() override;

    // The dialog's side registers itself once the window exists; null removes it.
    void setDialogPresenter(IncomingCallDialogPresenter *presenter) { presenter_ = presenter; }

    bool isRinging() const { return player_ != nullptr; }
    quint64 generation() const { return generation_; }

Q_SIGNALS:
    // An alert's start or a dismissal has done all its work (tests wait for it).
    void settled();

private:
    QCoro::Task<void> runAlert(QString uuid, QString callerName, quint64 generation);
    QCoro::Task<void> runDismiss();
    QCoro::Task<void> stopRingtone();
    bool isCurrent(quint64 generation) const { return generation == generation_; }
    void warn(const QString &message) const;

    Services services_;
    IncomingCallDialogPresenter *presenter_ = nullptr;
    std::shared_ptr<RingtonePlayer> player_;
    quint64 generation_ = 0;
    bool active_ = false;  // an alert is ringing (shown and not dismissed)
};
