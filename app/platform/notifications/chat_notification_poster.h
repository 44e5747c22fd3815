#pragma once

#include "blocs/chat/chat_ports.h"

class LocalNotificationManager;

// The chat engine's notifications, posted as the desktop's chat notification.
class LocalChatNotificationPoster final : public ChatNotificationPoster {
public:
    explicit LocalChatNotificationPoster(LocalNotificationManager &manager) : manager_(manager) {}
    QCoro::Task<void> showChatNotification(QString title, QString body, QJsonObject data) override;

private:
    LocalNotificationManager &manager_;
};
