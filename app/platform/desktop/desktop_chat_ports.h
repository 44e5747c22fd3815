#pragma once

#include "blocs/chat/chat_ports.h"

// The chat engine's view of the desktop window's focus.
class DesktopWindowFocus final : public WindowFocusQuery {
public:
    QCoro::Task<bool> isWindowFocused() override;
};

// Chat notifications until the desktop notification service is wired: each one is
// logged (title only, never the message text) and not shown.
class LoggedChatNotifications final : public ChatNotificationPoster {
public:
    QCoro::Task<void> showChatNotification(QString title, QString body, QJsonObject data) override;
};
