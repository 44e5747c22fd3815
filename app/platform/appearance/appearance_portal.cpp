#include "platform/appearance/appearance_portal.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>

namespace {

constexpr uint kPreferDark = 1;

QVariant unwrap(QVariant value) {
    // The older Read method wraps the value in one variant more than ReadOne does.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

AppearancePortal::AppearancePortal(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {}

AppearancePortal::~AppearancePortal() {
    if (watching_) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QDBusMessage)));
    }
}

Brightness AppearancePortal::brightnessFromColorScheme(const QVariant &value) {
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint scheme = plain.toUInt(&ok);
    return ok && scheme == kPreferDark ? Brightness::dark : Brightness::light;
}

QCoro::Task<std::optional<QVariant>> AppearancePortal::call(QString method) {
    if (!bus_.isConnected()) {
        co_return std::nullopt;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message << kNamespace << kKey;
    const QDBusMessage reply = co_await bus_.asyncCall(message, static_cast<int>(timeout_.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return std::nullopt;
    }
    co_return reply.arguments().first();
}

QCoro::Task<Brightness> AppearancePortal::readBrightness() {
    QPointer<AppearancePortal> self(this);
    std::optional<QVariant> value = co_await call(QStringLiteral("ReadOne"));
    if (!value && self) {
        value = co_await call(QStringLiteral("Read"));  // portals before version 2
    }
    const Brightness brightness = value ? brightnessFromColorScheme(*value) : Brightness::light;
    if (self) {
        update(brightness);
    }
    co_return brightness;
}

bool AppearancePortal::watch() {
    if (watching_) {
        return true;
    }
    // Matching on the portal's name means only its owner's signals arrive.
    watching_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                             SLOT(onSettingChanged(QDBusMessage)));
    return watching_;
}

void AppearancePortal::onSettingChanged(const QDBusMessage &message) {
    // (namespace, key, value): anything else is not a setting change we know.
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != kNamespace || arguments[1].toString() != kKey) {
        return;
    }
    update(brightnessFromColorScheme(arguments[2]));
}

void AppearancePortal::update(Brightness brightness) {
    if (brightness == brightness_) {
        return;
    }
    brightness_ = brightness;
    Q_EMIT brightnessChanged(brightness);
}
