#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "platform/notifications/notification_icon.h"
#include "platform/notifications/notification_service_client.h"

class LoggerRepository;

// What a notification brought back when the user acted on it.
struct NotificationResponse {
    int id = 0;        // the logical id (20 chat, 1 incoming call)
    QString actionId;  // empty for a click on the notification itself
    QString payload;   // the JSON text it was posted with
};

// A message of the push service, as far as a notification is built from it.
struct PushMessage {
    QJsonObject data;
    QString notificationTitle;
    QString notificationBody;
};

// The application's desktop notifications: one for the latest chat message and one for
// an incoming call, each replaced in place when posted again. A click on a chat
// notification brings the window forward and selects its conversation.
class LocalNotificationManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kChatNotificationId = 20;
    static constexpr int kIncomingCallNotificationId = 1;

    // The neighbours a click reaches; absent hooks are skipped.
    struct Hooks {
        std::function<void()> focusWindow;
        std::function<QCoro::Task<void>(qint64 conversationId)> selectConversation;
        // Hands a notification's call action ("ACCEPT_CALL", "END_CALL", "STOP_REMOTE_ACCESS")
        // with its payload to the call engine.
        std::function<QCoro::Task<void>(QString action, QJsonObject payload)> relayCallAction;
    };

    LocalNotificationManager(LoggerRepository &logger, Hooks hooks, QDBusConnection bus = QDBusConnection::sessionBus(),
                             NotificationIcon::FolderProvider iconFolder = {}, QObject *parent = nullptr);
    ~LocalNotificationManager() override;

    // Writes the logo file and asks the server what it supports. A missing server is
    // logged; later notifications try again.
    QCoro::Task<void> init();

    // The chat notification (id 20) with `data` as its payload. Throws
    // NotificationServiceError.
    QCoro::Task<void> showChatNotification(QString title, QString body, QJsonObject data);
    // The incoming-call notification (id 1), silent: the call alert rings itself.
    QCoro::Task<void> showIncomingCallNotification(QString callId, QString callerName);
    // Removes the incoming-call notification.
    QCoro::Task<void> cancelNotification();
    // A chat notification built from a push message's data.
    QCoro::Task<void> showNotification(PushMessage message);

    // The desktop is never launched from a notification.
    QJsonObject hasChatNotification() const { return {}; }
    void onAppLaunchedFromNotification() {}

    QCoro::Task<void> onDidReceiveNotificationResponse(NotificationResponse response);

    // Whether the notification of a logical id is on screen, as far as the server has told
    // (its closing arrives as a signal over the bus).
    bool isShown(int id) const { return serverIds_.contains(id); }

Q_SIGNALS:
    void operationSettled();

private:
    struct Posted {
        int id = 0;
        QString payload;
    };
    class Turn;

    QCoro::Task<Turn> takeTurn();
    QCoro::Task<void> show(int id, NotificationServiceClient::Notification notification, QString payload);
    void onActionInvoked(quint32 serverId, const QString &actionKey);
    void onNotificationClosed(quint32 serverId);
    void forgetAll();

    LoggerRepository &logger_;
    Hooks hooks_;
    NotificationServiceClient service_;
    NotificationIcon icon_;
    QHash<int, quint32> serverIds_;  // logical id -> the server's id of its notification
    QHash<quint32, Posted> posted_;  // the server's id -> what we posted under it
    bool busy_ = false;              // one server operation at a time, in call order
};
