#pragma once

#include "blocs/chat/chat_ports.h"

class AuthCubit;

// The sign-in state as the chat engine sees it: changed() fires when the client signs in
// or out or another client id takes over, not on every token rotation.
class AuthChatSession : public ChatSession {
    Q_OBJECT
public:
    explicit AuthChatSession(AuthCubit &authCubit, QObject *parent = nullptr);

    bool isLoggedIn() const override;
    std::optional<qint64> clientId() const override;
    QCoro::Task<void> logout() override;
    void notifyError(const std::exception_ptr &error) override;

private:
    void onStateChanged();

    AuthCubit &authCubit_;
    bool lastLoggedIn_;
    std::optional<qint64> lastClientId_;
    quint64 lastEpoch_;
};
