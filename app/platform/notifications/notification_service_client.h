#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

class QDBusServiceWatcher;

// A call to the notification service failed (no service, an error reply, no answer).
class NotificationServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Client of the desktop's notification service ("org.freedesktop.Notifications").
// Signals are taken only from the process that owns the service name.
class NotificationServiceClient : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";
    static constexpr const char *kInterface = "org.freedesktop.Notifications";
    // The action key a server reports when the notification itself is clicked.
    static constexpr const char *kDefaultAction = "default";

    struct Notification {
        QString appName;
        quint32 replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;  // key, label, key, label...
        QVariantMap hints;
        qint32 expireTimeout = -1;  // the server decides
    };

    explicit NotificationServiceClient(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // What the server supports ("body-markup", "actions"...), asked once per server.
    // Throws NotificationServiceError.
    QCoro::Task<QStringList> capabilities();
    // Posts the notification, or replaces the one with `replacesId`; answers the
    // server's id for it. Throws NotificationServiceError.
    QCoro::Task<quint32> notify(Notification notification);
    // Throws NotificationServiceError.
    QCoro::Task<void> close(quint32 id);

Q_SIGNALS:
    void actionInvoked(quint32 id, const QString &actionKey);
    void notificationClosed(quint32 id, quint32 reason);
    // The service went away or changed hands: ids it gave out mean nothing now.
    void serverChanged();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QCoro::Task<QDBusMessage> call(QDBusMessage message);

    QDBusConnection bus_;
    QDBusServiceWatcher *watcher_ = nullptr;
    std::optional<QStringList> capabilities_;
};
