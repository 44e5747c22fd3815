#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

#include "blocs/auth/auth_state.h"
#include "blocs/call/call_state.h"
#include "blocs/chat/chat_state.h"
#include "core/cubit.h"
#include "platform/desktop/desktop_session_steps.h"

class AppRouter;

// The permission answers the signed-in area asks for (the host's permissions channel
// in the running application).
struct PermissionsPort {
    std::function<QCoro::Task<bool>()> isMicrophoneGranted;
    std::function<QCoro::Task<bool>()> requestMicrophone;
    std::function<QCoro::Task<bool>()> isSetupDialogShown;
    std::function<QCoro::Task<void>()> markSetupDialogShown;

    static PermissionsPort host();
};

// What the signed-in layout works with: the registry's instances in the running
// application (fromRegistry), the tests' own otherwise.
struct DesktopLayoutServices {
    QPointer<AppRouter> router;
    QPointer<Cubit<AuthState>> auth;
    QPointer<Cubit<ChatState>> chat;
    QPointer<Cubit<CallState>> call;
    DesktopSessionSteps::Steps sessionSteps;
    PermissionsPort permissions;

    static DesktopLayoutServices fromRegistry();
};
