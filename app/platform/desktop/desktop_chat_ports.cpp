#include "platform/desktop/desktop_chat_ports.h"

#include "data/logger/logger_repository.h"
#include "platform/desktop/desktop_window.h"

QCoro::Task<bool> DesktopWindowFocus::isWindowFocused() { co_return ::isWindowFocused(); }

QCoro::Task<void> LoggedChatNotifications::showChatNotification(QString title, QString body, QJsonObject data) {
    Q_UNUSED(body);
    Q_UNUSED(data);
    LoggerRepository::instance().info(QStringLiteral("[Notif] chat notification not shown: ") + title);
    co_return;
}
