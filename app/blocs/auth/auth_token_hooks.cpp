#include "blocs/auth/auth_token_hooks.h"

#include <memory>

#include "blocs/auth/auth_cubit.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"

namespace {

QCoro::Task<void> done() {
    co_return;
}

}  // namespace

void AuthTokenHooks::install(DioClient &client, std::function<AuthCubit &()> authCubit) {
    DioClientHooks &hooks = client.hooks();
    // The client reads the refresh token right before it starts a refresh (one at a
    // time), so the session seen then is the one the refresh works for.
    auto refreshEpoch = std::make_shared<quint64>(0);

    hooks.accessTokenProvider = [authCubit]() -> std::optional<QString> { return authCubit().state().accessToken; };
    hooks.refreshTokenProvider = [authCubit, refreshEpoch]() -> std::optional<QString> {
        AuthCubit &cubit = authCubit();
        *refreshEpoch = cubit.sessionEpoch();
        return cubit.state().refreshToken;
    };
    hooks.onTokensRotated = [authCubit, refreshEpoch](QString accessToken, QString refreshToken) {
        AuthCubit &cubit = authCubit();
        if (cubit.sessionEpoch() != *refreshEpoch) {
            LoggerRepository::instance().info(
                QStringLiteral("[AuthCubit] token refresh finished after the session ended; its tokens are dropped"));
            return done();
        }
        cubit.updateTokens(accessToken, refreshToken);
        return done();
    };
    hooks.onAccessTokenRotated = [authCubit] { return authCubit().syncNativeCallSession(); };
}

void AuthTokenHooks::uninstall(DioClient &client) {
    DioClientHooks &hooks = client.hooks();
    hooks.accessTokenProvider = {};
    hooks.refreshTokenProvider = {};
    hooks.onTokensRotated = {};
    hooks.onAccessTokenRotated = {};
}
