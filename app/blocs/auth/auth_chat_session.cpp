#include "blocs/auth/auth_chat_session.h"

#include "blocs/auth/auth_cubit.h"

AuthChatSession::AuthChatSession(AuthCubit &authCubit, QObject *parent)
    : ChatSession(parent),
      authCubit_(authCubit),
      lastLoggedIn_(authCubit.state().isLoggedIn),
      lastClientId_(authCubit.state().clientId),
      lastEpoch_(authCubit.sessionEpoch()) {
    connect(&authCubit_, &CubitBase::stateChanged, this, &AuthChatSession::onStateChanged);
}

bool AuthChatSession::isLoggedIn() const {
    return authCubit_.state().isLoggedIn;
}

std::optional<qint64> AuthChatSession::clientId() const {
    return authCubit_.state().clientId;
}

QCoro::Task<void> AuthChatSession::logout() {
    return authCubit_.logout();
}

void AuthChatSession::notifyError(const std::exception_ptr &error) {
    authCubit_.notifyError(error);
}

void AuthChatSession::onStateChanged() {
    const AuthState &state = authCubit_.state();
    if (state.isLoggedIn == lastLoggedIn_ && state.clientId == lastClientId_ &&
        authCubit_.sessionEpoch() == lastEpoch_) {
        return;
    }
    lastLoggedIn_ = state.isLoggedIn;
    lastClientId_ = state.clientId;
    lastEpoch_ = authCubit_.sessionEpoch();
    Q_EMIT changed();
}
