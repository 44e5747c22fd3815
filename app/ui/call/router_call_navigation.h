#pragma once

#include "ui/call/call_navigation.h"

class AppRouter;

// The call screens' navigation over the application's router. Going to "/call" brings the
// call screen forward on top of "/chats" rather than replacing the stack, so the chats page
// (its open conversation, scroll position and composer draft) is still there, unchanged,
// when the call ends and the client goes back to "/chats".
CallNavigation routerCallNavigation(AppRouter &router);
