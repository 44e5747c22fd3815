#include "blocs/auth/push_token_account.h"

#include "blocs/auth/auth_cubit.h"

DesktopPushTokenManager::Account pushTokenAccount(AuthCubit &auth) {
    DesktopPushTokenManager::Account account;
    account.changes = &auth;
    account.signedIn = [&auth] { return auth.state().isLoggedIn; };
    account.syncTokens = [&auth](QList<PushMessageToken> tokens) {
        return auth.syncPushMessageTokens(std::move(tokens));
    };
    return account;
}
