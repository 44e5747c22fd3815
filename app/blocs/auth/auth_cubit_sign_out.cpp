#include <QPointer>

#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/secure_values.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

// The sign-outs the user asks for, which also forget the remembered password. A forced
// sign-out (an expired session) goes through logout() alone and keeps it.

QCoro::Task<void> AuthCubit::forgetSavedPassword() {
    LoggerRepository &logger = services_.logger;
    try {
        co_await services_.secureStore.remove(QStringLiteral("saved_password"));
    } catch (...) {
        logger.error(QStringLiteral("Could not delete the saved password: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<void> AuthCubit::forgetSavedEmail() {
    LoggerRepository &logger = services_.logger;
    try {
        co_await services_.secureStore.remove(QStringLiteral("saved_email"));
    } catch (...) {
        logger.error(QStringLiteral("Could not delete the saved e-mail: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<void> AuthCubit::logoutAndForgetPassword(bool navigate) {
    QPointer<AuthCubit> self(this);
    co_await logout(false);
    if (!self) {
        co_return;
    }
    co_await forgetSavedPassword();
    if (self && navigate && hooks_.showSignIn) {
        hooks_.showSignIn();
    }
}

QCoro::Task<void> AuthCubit::logoutForEndpointChange(std::function<void()> storeEndpoint) {
    QPointer<AuthCubit> self(this);
    // The session's own requests (its reachability tokens) go to the backend that knows it.
    co_await logout(false);
    if (!self) {
        co_return;
    }
    if (storeEndpoint) {
        storeEndpoint();
    }
    co_await forgetSavedPassword();
    if (self && hooks_.showSignIn) {
        hooks_.showSignIn();
    }
}
