/*
 * Forwards each chat notification unchanged to the local notification manager's chat notification.
 */
#include "platform/notifications/chat_notification_poster.h"

#include "platform/notifications/local_notification_manager.h"

QCoro::Task<void> LocalChatNotificationPoster::showChatNotification(QString title, QString body, QJsonObject data) {
    co_await manager_.showChatNotification(std::move(title), std::move(body), std::move(data));
}
