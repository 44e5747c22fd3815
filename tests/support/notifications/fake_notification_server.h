#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server ("org.freedesktop.Notifications") for tests: it records
// every Notify and CloseNotification, keeps what is on screen, and can play the user
// clicking a notification (ActionInvoked) or dismissing it (NotificationClosed).
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Posted {
        quint32 id = 0;
        QString appName;
        quint32 replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 expireTimeout = 0;
    };

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")},
                                    QObject *parent = nullptr);

    // Serves on `bus` under the well-known name; false when the name is taken.
    bool registerOn(QDBusConnection bus);

    const QList<Posted> &notifyCalls() const { return notifyCalls_; }
    const QList<quint32> &closeCalls() const { return closeCalls_; }
    // What is on screen now, by id.
    const QHash<quint32, Posted> &shown() const { return shown_; }

    // The user clicks the notification (`key` "default") or one of its buttons.
    void invokeAction(quint32 id, const QString &key);
    // The user dismisses the notification.
    void dismiss(quint32 id);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);

private:
    QStringList capabilities_;
    QList<Posted> notifyCalls_;
    QList<quint32> closeCalls_;
    QHash<quint32, Posted> shown_;
    quint32 nextId_ = 1;
};
