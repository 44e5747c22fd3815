/*
 * Converts keychain options into the map the secure-storage channel takes, keyed by the channel's
 * option names, with both flags sent as the texts "true" or "false".
 */
#include "data/secure/keychain_options.h"

#include "secure_storage_channel.h"

namespace {
QString flagText(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

QVariantMap KeychainOptions::toChannelMap() const {
    namespace Opt = SecureStorageChannel::Option;
    return {
        {QLatin1String(Opt::accountName), accountName},
        {QLatin1String(Opt::accessibility), accessibility},
        {QLatin1String(Opt::synchronizable), flagText(synchronizable)},
        {QLatin1String(Opt::usesDataProtectionKeychain), flagText(useDataProtectionKeychain)},
    };
}
