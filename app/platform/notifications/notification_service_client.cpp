/*
 * Wraps the desktop notification service on D-Bus as coroutines that throw
 * NotificationServiceError on failure. notify, close and capabilities each build a method call
 * with methodCall and send it through call, which applies the timeout and turns error replies into
 * exceptions. Signals are subscribed once, in the constructor, and re-emitted as this object's
 * signals. A watcher on the service name clears the cached capability list and emits serverChanged
 * whenever the owner changes, so the next capabilities() asks the new server.
 */
#include "platform/notifications/notification_service_client.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>

namespace {

// A server that does not answer must not hold a chat or call alert for long.
constexpr int kCallTimeoutMs = 10'000;

QDBusMessage methodCall(const char *method) {
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(NotificationServiceClient::kService), QString::fromLatin1(NotificationServiceClient::kPath),
        QString::fromLatin1(NotificationServiceClient::kInterface), QString::fromLatin1(method));
}

}  // namespace

NotificationServiceClient::NotificationServiceClient(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus)) {
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    // With a well-known service name QtDBus delivers only what its current owner sends.
    bus_.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus_.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
    // The watcher is parented to this object, so it is deleted with it.
    watcher_ = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        // Dropping the cache means the next capabilities() call queries whichever process now owns
        // the name.
        capabilities_.reset();
        Q_EMIT serverChanged();
    });
}

// Every method call goes through here, so the bus check, the timeout and the error mapping apply
// to all of them.
QCoro::Task<QDBusMessage> NotificationServiceClient::call(QDBusMessage message) {
    if (!bus_.isConnected()) {
        throw NotificationServiceError("no session bus");
    }
    const QDBusPendingCall pending = bus_.asyncCall(message, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // Error replies, including timeouts, throw with the method name first, as "Notify: <error
    // name> <error message>".
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw NotificationServiceError(
            (message.member() + QStringLiteral(": ") + reply.errorName() + QStringLiteral(" ") + reply.errorMessage())
                .toStdString());
    }
    co_return reply;
}

QCoro::Task<QStringList> NotificationServiceClient::capabilities() {
    // Only a successful reply is cached: a throw from call leaves capabilities_ empty, so the next
    // request tries again.
    if (capabilities_) {
        co_return *capabilities_;
    }
    const QDBusMessage reply = co_await call(methodCall("GetCapabilities"));
    const QStringList answer = reply.arguments().value(0).toStringList();
    capabilities_ = answer;
    co_return answer;
}

QCoro::Task<quint32> NotificationServiceClient::notify(Notification notification) {
    QDBusMessage message = methodCall("Notify");
    // The arguments follow the Notify method's order, and the casts give D-Bus types u and i for
    // the id and the timeout.
    message << notification.appName << static_cast<uint>(notification.replacesId) << notification.appIcon
            << notification.summary << notification.body << notification.actions << notification.hints
            << static_cast<int>(notification.expireTimeout);
    const QDBusMessage reply = co_await call(message);
    const QVariant id = reply.arguments().value(0);
    // A reply whose first argument is missing or not a uint throws instead of returning id 0.
    if (id.metaType() != QMetaType::fromType<uint>()) {
        throw NotificationServiceError("Notify: the server answered no id");
    }
    co_return id.toUInt();
}

QCoro::Task<void> NotificationServiceClient::close(quint32 id) {
    QDBusMessage message = methodCall("CloseNotification");
    message << static_cast<uint>(id);
    // The reply carries nothing useful and is dropped; only an error reply, which throws, matters
    // here.
    co_await call(message);
}

void NotificationServiceClient::onActionInvoked(uint id, const QString &actionKey) {
    Q_EMIT actionInvoked(id, actionKey);
}

void NotificationServiceClient::onNotificationClosed(uint id, uint reason) {
    Q_EMIT notificationClosed(id, reason);
}
