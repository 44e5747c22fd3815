/*
 * Bridges the application's incoming-call alert to the desktop dialog. The alert calls
 * showIncomingCallDialog and dismissIncomingCallDialog through the presenter interface. The host
 * builds the dialog over whatever window its getter returns, keeps a guarded pointer to it and
 * closes it on dismissal. installIncomingCallDialog creates one static host and registers it with
 * the alert.
 */
#include "ui/call/incoming_call_dialog_host.h"

#include "blocs/voip/voip_cubit.h"
#include "globals/vars.h"
#include "platform/call_alert/desktop_incoming_call_alert.h"
#include "ui/call/caller_avatar.h"
#include "ui/call/incoming_call_dialog.h"
#include "ui/call/router_call_navigation.h"

IncomingCallDialogHost::IncomingCallDialogHost(std::function<VoipCubit &()> engine, CallNavigation navigation,
                                               std::function<QWidget *()> window)
    : engine_(std::move(engine)), navigation_(std::move(navigation)), window_(std::move(window)) {}

IncomingCallDialogHost::~IncomingCallDialogHost() {
    // Deletes a dialog that is still alive when the host goes; if the dialog already deleted
    // itself on close, the guarded pointer reads null and deleting null does nothing.
    delete dialog_.data();
}

void IncomingCallDialogHost::showIncomingCallDialog(const AppCallData &call) {
    // A dialog that is closed but not yet deleted does not block a new one; once it is deleted,
    // the guarded pointer reads null.
    if (dialog_ && !dialog_->isClosed()) {
        return;  // one dialog at a time
    }
    // The getter may return null; the installed one does so once its window is destroyed.
    QWidget *window = window_ ? window_() : nullptr;
    if (window == nullptr) {
        return;  // no window: the ringtone and the notification still alert
    }
    auto *dialog = new IncomingCallDesktopDialog(call, engine_(), navigation_, window);
    if (chat_) {
        dialog->avatar()->setConversation(chat_(), call.conversationId);
    }
    // Deleting on close keeps at most one live dialog and lets dialog_ fall back to null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    dialog->open();
    // Centred over the window.
    dialog->adjustSize();
    const QPoint centre = window->mapToGlobal(window->rect().center());
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
}

void IncomingCallDialogHost::dismissIncomingCallDialog() {
    if (dialog_) {
        dialog_->closeDialog();
    }
}

void installIncomingCallDialog(QWidget *window) {
    // Built once, on the first call; later calls reuse it, so the window captured first stays the
    // one it uses.
    static IncomingCallDialogHost host([]() -> VoipCubit & { return Vars::voipCubit(); },
                                       routerCallNavigation(Vars::router()),
                                       [window = QPointer<QWidget>(window)]() -> QWidget * { return window.data(); });
    host.setChat([]() -> ChatCubit * { return &Vars::chatCubit(); });
    Vars::incomingCallAlert().setDialogPresenter(&host);
}
