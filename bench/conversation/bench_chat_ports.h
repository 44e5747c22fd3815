#pragma once

// The chat engine's outside ports as the conversation benchmarks need them: one signed-in
// client, a focused window and no notifications.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include "blocs/chat/chat_ports.h"

namespace bench {

constexpr qint64 kClientId = 42;
constexpr qint64 kAgentId = 7;
constexpr qint64 kOpenConversation = 1;

class SignedInSession : public ChatSession {
public:
    bool isLoggedIn() const override { return true; }
    std::optional<qint64> clientId() const override { return kClientId; }
    QCoro::Task<void> logout() override { co_return; }
    void notifyError(const std::exception_ptr &) override {}
};

class FocusedWindow : public WindowFocusQuery {
public:
    QCoro::Task<bool> isWindowFocused() override { co_return true; }
};

class SilentNotifications : public ChatNotificationPoster {
public:
    QCoro::Task<void> showChatNotification(QString, QString, QJsonObject) override { co_return; }
};

}  // namespace bench
