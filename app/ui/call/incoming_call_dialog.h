#pragma once

#include <QDialog>

#include "blocs/voip/voip_state.h"
#include "models/call/app_call_data.h"
#include "ui/call/call_navigation.h"

class VoipCubit;
class CallActionButton;
class CallerAvatar;
class QLabel;

// The modal incoming-call dialog: the caller's avatar and name with decline and accept.
// It closes itself as soon as the engine leaves ringing (accepted, rejected, hung up
// elsewhere, ended); Escape does not close it.
class IncomingCallDesktopDialog : public QDialog {
    Q_OBJECT
public:
    IncomingCallDesktopDialog(const AppCallData &call, VoipCubit &engine, CallNavigation navigation,
                              QWidget *parent = nullptr);

    // The caller's name, else the client's, else the translated "caller".
    static QString displayName(const AppCallData &call, const QWidget *context);

    // Closes once; later calls do nothing.
    void closeDialog();
    bool isClosed() const { return closed_; }

    CallActionButton *acceptButton() const { return accept_; }
    CallActionButton *declineButton() const { return decline_; }
    QLabel *nameLabel() const { return name_; }
    CallerAvatar *avatar() const { return avatar_; }

    void reject() override;  // Escape and the window's close do not end a ringing call

protected:
    void paintEvent(QPaintEvent *) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onAccept();
    void onDecline();
    void onEngineChanged();

    VoipCubit &engine_;
    CallNavigation navigation_;
    VoipCallState::Phase lastPhase_;
    bool closed_ = false;
    QLabel *name_ = nullptr;
    CallerAvatar *avatar_ = nullptr;
    CallActionButton *decline_ = nullptr;
    CallActionButton *accept_ = nullptr;
};
