#pragma once

#include <QString>
#include <QVariantMap>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "event_loop.h"
#include "keychain_plugin.h"
#include "secure_storage_channel.h"

// An engine with the keychain plugin registered, and the application's end of its channel.
class KeychainHarness {
public:
    KeychainHarness() : channel_(engine_.messenger(), QLatin1String(SecureStorageChannel::kName)) {
        registerKeychainPlugin(*engine_.registry());
    }

    engine::Engine &engine() { return engine_; }
    engine::MethodChannel &channel() { return channel_; }

    engine::MethodResponse call(const QString &method, const QVariant &arguments = {}) {
        return testing_support::await(channel_.invokeMethod(method, arguments));
    }

    // Arguments as the secure store sends them, for items of `service`.
    static QVariantMap args(const QString &service, const QVariantMap &top = {}) {
        QVariantMap map = top;
        map.insert(QStringLiteral("options"), QVariantMap{{QStringLiteral("accountName"), service},
                                                          {QStringLiteral("accessibility"), QStringLiteral("unlocked")},
                                                          {QStringLiteral("synchronizable"), QStringLiteral("false")}});
        return map;
    }

private:
    engine::Engine engine_;
    engine::MethodChannel channel_;
};
