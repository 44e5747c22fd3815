#include <QPointer>

#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/secure_values.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"

namespace {

QCoro::Task<void> forget(SecureValues &store, LoggerRepository &logger) {
    try {
        co_await store.remove(QStringLiteral("saved_password"));
    } catch (...) {
        logger.error(QStringLiteral("Could not delete the saved password: ") + describeError(std::current_exception()));
    }
}

}  // namespace

// The sign-outs the user asks for, which also forget the remembered password. A forced
// sign-out (an expired session) goes through logout() alone and keeps it.

// Not awaited by the sign-outs: a keyring that asks the user a question answers whenever
// they do, and the sign-in page must not wait for it.
void AuthCubit::forgetSavedPassword() {
    Detached::run(forget(services_.secureStore, services_.logger), QStringLiteral("Forgetting the saved password"));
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
    forgetSavedPassword();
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
    forgetSavedPassword();
    if (self && hooks_.showSignIn) {
        hooks_.showSignIn();
    }
}
