#include "router/app_navigation.h"

#include <QPointer>

#include "router/app_router.h"

void showSignInPage(AppRouter &router) {
    if (router.location() != RoutePaths::login) {
        router.go(RoutePaths::login);
    }
}

QCoro::Task<void> navigateToInCallScreen(AppRouter &router) {
    if (router.location() == RoutePaths::call) {
        co_return;
    }
    if (router.location() != RoutePaths::chats) {
        router.go(RoutePaths::chats);
    }
    if (router.location() != RoutePaths::call) {
        co_await router.push(RoutePaths::call);
    }
}
