#pragma once

#include "models/call/app_call_data.h"

// Shows and closes the modal incoming-call dialog. The window side implements it; the
// alert only knows this seam, so the alert stays free of widgets.
class IncomingCallDialogPresenter {
public:
    virtual ~IncomingCallDialogPresenter() = default;
    // Shows the dialog for the ringing call; does nothing while one is shown.
    virtual void showIncomingCallDialog(const AppCallData &call) = 0;
    // Closes the dialog when one is shown.
    virtual void dismissIncomingCallDialog() = 0;
};
