#include "blocs/auth/auth_cubit.h"

#include <QPointer>

#include <utility>

#include "blocs/auth/secure_values.h"
#include "core/time_cap.h"
#include "data/api/api_exceptions.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "models/chat/chat_json.h"

// Construction, restore, the token pair, sign-in, the profile and sign-out. The other
// account operations live in auth_cubit_account.cpp.

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<LoginResponse> readLoginResponse(QCoro::Task<QJsonObject> reply) {
    co_return LoginResponse::fromJson(co_await std::move(reply));
}

QString messageOf(const std::exception_ptr &error) {
    if (const ApiException *api = asApiException(error)) {
        return api->message().value_or(QString());
    }
    return describeError(error);
}

}  // namespace

AuthCubit::AuthCubit(Services services, Timing timing, QObject *parent)
    : HydratedCubit<AuthState>(kStorageKey, AuthState{}, parent),
      ApiErrorNotificationMixin<UiNotificationCubit>(services.uiNotificationCubit),
      services_(services),
      timing_(timing) {
    hydrating_ = true;
    hydrate();
    hydrating_ = false;
    forgetOrphanTokens();
    if (awaitingTokens_) {
        connect(&services_.tokenStore, &AuthTokenStore::loadedLate, this, &AuthCubit::takeLateTokens);
    }
}

void AuthCubit::takeLateTokens() {
    std::optional<AuthState> restored = std::exchange(awaitingTokens_, std::nullopt);
    const std::optional<AuthTokenStore::Tokens> &stored = services_.tokenStore.loaded();
    // A sign-in meanwhile has replaced the tokens, a sign-out has removed them.
    if (!restored || sessionEpoch_ != 0 || state().isLoggedIn || !stored) {
        return;
    }
    if (!stored->accessToken || stored->accessToken->isEmpty()) {
        forgetOrphanTokens();
        return;
    }
    restored->accessToken = stored->accessToken;
    restored->refreshToken = stored->refreshToken;
    lateSession_ = std::move(restored);
    services_.logger.info(QStringLiteral("[AuthCubit] the saved session arrived after start-up"));
    Q_EMIT lateSessionArrived();
}

bool AuthCubit::restoreLateSession() {
    if (!lateSession_ || sessionEpoch_ != 0 || state().isLoggedIn) {
        lateSession_.reset();
        return false;
    }
    ++sessionEpoch_;
    const AuthState session = *std::exchange(lateSession_, std::nullopt);
    emit(session);
    return true;
}

void AuthCubit::discardLateSession() {
    if (lateSession_) {
        lateSession_.reset();
        forgetOrphanTokens();
    }
}

std::optional<AuthState> AuthCubit::fromJson(const QJsonObject &json) const {
    AuthState state;
    try {
        state = AuthState::fromJson(json);
    } catch (const ChatRecordError &error) {
        services_.logger.warning(QStringLiteral("[AuthCubit] fromJson — unreadable stored state: ") +
                                 QString::fromUtf8(error.what()));
        return std::nullopt;
    }
    // The tokens come from the secure store; only a signed-in state takes them.
    if (state.isLoggedIn && services_.tokenStore.loaded()) {
        state.accessToken = services_.tokenStore.loaded()->accessToken;
        state.refreshToken = services_.tokenStore.loaded()->refreshToken;
    }
    const bool hasAccess = state.hasAccessToken();
    const bool hasRefresh = state.hasRefreshToken();
    if (state.isLoggedIn && !services_.tokenStore.hasLoaded()) {
        awaitingTokens_ = state;  // the keyring has not answered yet
    }
    if (state.isLoggedIn && !hasAccess) {
        services_.logger.warning(
            QStringLiteral("[AuthCubit] fromJson — coercing to logged-out (isLoggedIn=true but accessToken empty); "
                           "hadRefreshToken=") +
            flag(hasRefresh));
        state.isLoggedIn = false;
        state.accessToken.reset();
        state.refreshToken.reset();
        return state;
    }
    services_.logger.info(QStringLiteral("[AuthCubit] fromJson — restored isLoggedIn=") + flag(state.isLoggedIn) +
                          QStringLiteral(" hasAccess=") + flag(hasAccess) + QStringLiteral(" hasRefresh=") +
                          flag(hasRefresh));
    return state;
}

QJsonObject AuthCubit::toJson(const AuthState &state) const {
    return state.toJson();
}

void AuthCubit::onChange(const AuthState &current, const AuthState &next) {
    HydratedCubit<AuthState>::onChange(current, next);
    if (hydrating_) {
        return;
    }
    if (current.accessToken != next.accessToken || current.refreshToken != next.refreshToken) {
        services_.tokenStore.save({next.accessToken, next.refreshToken});
    }
}

// Tokens in the secure store that no signed-in state restored belong to no session.
void AuthCubit::forgetOrphanTokens() {
    const std::optional<AuthTokenStore::Tokens> &stored = services_.tokenStore.loaded();
    if (!state().isLoggedIn && stored && (stored->accessToken || stored->refreshToken)) {
        services_.tokenStore.save({});
    }
}

void AuthCubit::emitSignedIn(const LoginResponse &reply) {
    ++sessionEpoch_;
    lateSession_.reset();
    emit(state().with([&](AuthState &s) {
        s.isLoggedIn = true;
        s.accessToken = reply.accessToken;
        s.refreshToken = reply.refreshToken;
        s.isEmailVerified = reply.isEmailVerified;
        s.clientId = reply.id;
    }));
}

void AuthCubit::updateTokens(const QString &accessToken, const QString &refreshToken) {
    if (!state().isLoggedIn) {
        services_.logger.debug(QStringLiteral("[AuthCubit] updateTokens ignored: signed out"));
        return;
    }
    emit(state().withTokens(accessToken.isNull() ? std::nullopt : std::optional<QString>(accessToken),
                            refreshToken.isNull() ? std::nullopt : std::optional<QString>(refreshToken)));
}

QCoro::Task<void> AuthCubit::syncNativeCallSession() {
    co_return;
}

QCoro::Task<void> AuthCubit::clearNativeCallSession() {
    co_return;
}

QCoro::Task<LoginResponse> AuthCubit::login(QString username, QString password) {
    QPointer<AuthCubit> self(this);
    LoggerRepository &logger = services_.logger;
    AuthRepository &repository = services_.authRepository;
    // Built apart from the co_await (see auth_cubit_account.cpp).
    auto call = guardApiCall(
        [&repository, &username, &password] { return readLoginResponse(repository.login(username, password)); },
        ::tr(QStringLiteral("authIncorrectCredentials")),
        [&logger](const std::exception_ptr &error) {
            logger.debug(QStringLiteral("Login failed: ") + describeError(error));
        });
    const LoginResponse reply = co_await std::move(call);
    if (!self) {
        co_return reply;
    }
    emitSignedIn(reply);
    co_await syncNativeCallSession();
    // Signed in either way: a profile that fails to load now is loaded again later.
    try {
        co_await getClient();
    } catch (...) {
        logger.warning(QStringLiteral("Loading the profile after sign-in failed: ") +
                       describeError(std::current_exception()));
    }
    co_return reply;
}

QCoro::Task<std::optional<GetClientResponse>> AuthCubit::getClient(bool isStartupValidation) {
    if (!state().isLoggedIn) {
        co_return std::nullopt;
    }
    QPointer<AuthCubit> self(this);
    LoggerRepository &logger = services_.logger;
    const quint64 epoch = sessionEpoch_;
    std::exception_ptr failure;
    std::optional<GetClientResponse> client;
    try {
        client = GetClientResponse::fromJson(co_await services_.authRepository.getClient());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (failure) {
        const std::exception *error = exceptionObject(failure);
        if (dynamic_cast<const RefreshTokenExpiredException *>(error) != nullptr) {
            logger.debug(QStringLiteral("Refresh token expired in getClient: ") + messageOf(failure));
            co_await logout(!isStartupValidation);
            co_return std::nullopt;
        }
        if (dynamic_cast<const NetworkRefreshException *>(error) != nullptr) {
            logger.debug(QStringLiteral("Network error during token refresh in getClient: ") + messageOf(failure));
            co_return std::nullopt;
        }
        if (dynamic_cast<const UnauthorizedException *>(error) != nullptr) {
            logger.debug(QStringLiteral("UnauthorizedException in getClient (not logging out): ") + messageOf(failure));
            co_return std::nullopt;
        }
        std::rethrow_exception(failure);
    }
    if (sessionEpoch_ != epoch || !state().isLoggedIn) {
        // Signed out (or in as someone else) meanwhile: this profile belongs to no one here.
        co_return std::nullopt;
    }
    emit(state().with([&](AuthState &s) {
        s.clientName = client->name;
        s.clientEmail = client->email;
        s.isEmailVerified = client->isEmailVerified;
        s.profilePicture = client->profilePicture;
        s.createdAt = client->createdAt;
        s.isDeveloper = client->isDeveloper;
    }));
    co_return client;
}

QCoro::Task<void> AuthCubit::removeOwnPushTokens() {
    QStringList own;
    for (const PushMessageToken &token : state().localPushMessageTokens) {
        if (!token.token.isEmpty()) {
            own.append(token.token);
        }
    }
    if (own.isEmpty()) {
        co_return;
    }
    auto removal = services_.authRepository.setPushMessageTokens(QList<QJsonObject>(), own);
    co_await std::move(removal);
}

QCoro::Task<void> AuthCubit::logout(bool navigate) {
    QPointer<AuthCubit> self(this);
    LoggerRepository &logger = services_.logger;
    try {
        co_await removeOwnPushTokens();
    } catch (...) {
        logger.error(QStringLiteral("Error during logout: ") + describeError(std::current_exception()));
    }
    if (!self) {
        co_return;
    }
    co_await clearNativeCallSession();
    if (hooks_.endCallState) {
        try {
            co_await hooks_.endCallState();
        } catch (...) {
            logger.error(QStringLiteral("Error clearing call state during logout: ") +
                         describeError(std::current_exception()));
        }
    }
    if (!self) {
        co_return;
    }
    ++sessionEpoch_;  // a token refresh still in flight must not sign this session back in
    // The session's requests still out end now, quietly, rather than answer into the next.
    services_.authRepository.dioClient().cancelPending();
    if (!self) {
        co_return;
    }
    emit(state().with([](AuthState &s) {
        s.isLoggedIn = false;
        s.accessToken.reset();
        s.refreshToken.reset();
        s.clientId.reset();
        s.clientName.reset();
        s.clientEmail.reset();
    }));
    if (navigate && hooks_.showSignIn) {
        hooks_.showSignIn();
    }
}

QCoro::Task<bool> AuthCubit::tryAutoLoginFromSavedCredentials() {
    if (state().isLoggedIn) {
        co_return true;
    }
    QPointer<AuthCubit> self(this);
    LoggerRepository &logger = services_.logger;
    SecureValues &secure = services_.secureStore;
    std::optional<QString> email;
    std::optional<QString> password;
    try {
        const std::optional<QString> rememberMe = co_await secure.read(QStringLiteral("remember_me"));
        if (rememberMe == QStringLiteral("false")) {
            co_return false;
        }
        email = co_await secure.read(QStringLiteral("saved_email"));
        password = co_await secure.read(QStringLiteral("saved_password"));
    } catch (...) {
        logger.warning(QStringLiteral("tryAutoLoginFromSavedCredentials: could not read SecureStorage: ") +
                       describeError(std::current_exception()));
        co_return false;
    }
    if (!self || !email || email->isEmpty() || !password || password->isEmpty()) {
        co_return false;
    }
    AuthRepository &repository = services_.authRepository;
    bool online = true;
    try {
        // The HTTP client's own rule: a loopback service needs no network interface.
        online = co_await repository.dioClient().mayReachBackend();
    } catch (...) {
        online = true;
    }
    if (!online) {
        logger.info(QStringLiteral("tryAutoLoginFromSavedCredentials: skipping (offline), falling back to /login"));
        co_return false;
    }
    const QString username = email->trimmed().toLower();
    std::optional<LoginResponse> reply;
    try {
        auto attempt =
            TimeCap::within(readLoginResponse(repository.login(username, *password)), timing_.silentLoginCap);
        reply = co_await std::move(attempt);
    } catch (...) {
        logger.warning(QStringLiteral("tryAutoLoginFromSavedCredentials: silent re-auth failed: ") +
                       describeError(std::current_exception()));
        co_return false;
    }
    if (!reply) {
        logger.warning(
            QStringLiteral("tryAutoLoginFromSavedCredentials: silent re-auth timed out (network stalled): ") +
            QStringLiteral("no reply within %1 ms").arg(timing_.silentLoginCap.count()));
        co_return false;
    }
    if (!self) {
        co_return false;
    }
    if (!state().isLoggedIn) {  // a sign-in that finished meanwhile keeps its own tokens
        emitSignedIn(*reply);
    }
    co_await syncNativeCallSession();
    logger.info(QStringLiteral("tryAutoLoginFromSavedCredentials: silent re-auth succeeded"));
    co_return true;
}
