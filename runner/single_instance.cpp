#include "single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

constexpr int kActivateTimeoutMs = 10'000;

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {}

SingleInstance::~SingleInstance() {
    if (ownsName_) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        bus_.interface()->unregisterService(QString::fromLatin1(kApplicationId));
    }
}

SingleInstance::Role SingleInstance::claim() {
    if (!bus_.isConnected() || bus_.interface() == nullptr) {
        qInfo("[SingleInstance] no session bus; running without single-instance check");
        return Role::alone;
    }
    const QString name = QString::fromLatin1(kApplicationId);
    const QString path = QString::fromLatin1(kObjectPath);
    // The object first: whoever sees the name can call it at once.
    const bool objectRegistered = bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        qWarning("[SingleInstance] cannot claim %s: %s", qUtf8Printable(name), qUtf8Printable(reply.error().message()));
        if (objectRegistered) {
            bus_.unregisterObject(path);
        }
        return Role::alone;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        ownsName_ = true;
        return Role::primary;
    }
    if (objectRegistered) {
        bus_.unregisterObject(path);
    }
    QDBusMessage activate =
        QDBusMessage::createMethodCall(name, path, QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    activate << QVariantMap();
    const QDBusMessage answer = bus_.call(activate, QDBus::Block, kActivateTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        qWarning("[SingleInstance] the running instance did not answer: %s", qUtf8Printable(answer.errorMessage()));
        return Role::unanswered;
    }
    return Role::handedOver;
}

void SingleInstance::Activate(const QVariantMap &platformData) {
    Q_UNUSED(platformData);
    if (onActivate_) {
        onActivate_();
    }
}
