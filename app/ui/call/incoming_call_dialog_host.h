#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/call_alert/incoming_call_dialog_presenter.h"
#include "ui/call/call_navigation.h"

#include "ui/call/incoming_call_dialog.h"
class ChatCubit;
class VoipCubit;

// Shows the incoming-call dialog over the main window, one at a time.
class IncomingCallDialogHost : public IncomingCallDialogPresenter {
public:
    IncomingCallDialogHost(std::function<VoipCubit &()> engine, CallNavigation navigation,
                           std::function<QWidget *()> window);

    // The conversations, whose pictures the dialog's avatar shows (none: the name's colour).
    void setChat(std::function<ChatCubit *()> chat) { chat_ = std::move(chat); }
    ~IncomingCallDialogHost() override;

    void showIncomingCallDialog(const AppCallData &call) override;
    void dismissIncomingCallDialog() override;

    IncomingCallDesktopDialog *dialog() const { return dialog_; }

private:
    std::function<VoipCubit &()> engine_;
    CallNavigation navigation_;
    std::function<QWidget *()> window_;
    std::function<ChatCubit *()> chat_;
    QPointer<IncomingCallDesktopDialog> dialog_;
};

// Registers the dialog with the application's incoming-call alert, over `window`.
void installIncomingCallDialog(QWidget *window);
