#include "keychain_flags.h"

#include <QtGlobal>

#include "secret_service_keychain.h"

bool keychainFlagExists(const QString &key) {
    const auto result = SecretServiceKeychain::contains({QLatin1String(kKeychainFlagService), key});
    return result.ok() && result.value();
}

void keychainFlagSet(const QString &key) {
    const auto result = SecretServiceKeychain::write({QLatin1String(kKeychainFlagService), key}, QByteArray(1, '\x01'),
                                                     "application/octet-stream", SecretServiceKeychain::itemLabel(key));
    if (!result.ok()) {
        qWarning("keychain flag %s not stored: %s", qUtf8Printable(key), qUtf8Printable(result.failure().message));
    }
}
