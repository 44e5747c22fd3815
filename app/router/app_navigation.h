#pragma once

#include <QCoro/QCoroTask>

class AppRouter;

// The sign-in page after a sign-out, unless it is already shown. The whole stack goes:
// no page of the ended session stays alive (or reachable by going back) under it.
void showSignInPage(AppRouter &router);

// Brings the call screen forward: nothing on "/call"; elsewhere the router goes to
// "/chats" first (unless it is there) and pushes "/call" on top.
QCoro::Task<void> navigateToInCallScreen(AppRouter &router);
