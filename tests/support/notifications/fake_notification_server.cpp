#include "fake_notification_server.h"

#include <QDBusConnectionInterface>

namespace {

constexpr uint kReasonDismissed = 2;
constexpr uint kReasonClosedByCall = 3;

}  // namespace

FakeNotificationServer::FakeNotificationServer(QStringList capabilities, QObject *parent)
    : QObject(parent), capabilities_(std::move(capabilities)) {}

bool FakeNotificationServer::registerOn(QDBusConnection bus) {
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
        return false;
    }
    return bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void FakeNotificationServer::invokeAction(quint32 id, const QString &key) {
    Q_EMIT ActionInvoked(id, key);
}

void FakeNotificationServer::dismiss(quint32 id) {
    if (shown_.remove(id) > 0) {
        Q_EMIT NotificationClosed(id, kReasonDismissed);
    }
}

QStringList FakeNotificationServer::GetCapabilities() {
    return capabilities_;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout) {
    // As freedesktop notification servers do: an id that is on screen is replaced in
    // place, any other gets a new notification.
    const quint32 id = shown_.contains(replacesId) ? replacesId : nextId_++;
    Posted posted{id, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout};
    notifyCalls_.append(posted);
    shown_.insert(id, posted);
    return id;
}

void FakeNotificationServer::CloseNotification(uint id) {
    closeCalls_.append(id);
    if (shown_.remove(id) > 0) {
        Q_EMIT NotificationClosed(id, kReasonClosedByCall);
    }
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
    vendor = QStringLiteral("velmora tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}
