#pragma once

#include "data/push/desktop_push_token_manager.h"

class AuthCubit;

// The sign-in state holder as the push token manager follows it: its changes, whether a
// client is signed in, and its sync of the device's tokens. `auth` outlives the manager's
// use of it or is deleted as a QObject (the manager then stops following it).
DesktopPushTokenManager::Account pushTokenAccount(AuthCubit &auth);
