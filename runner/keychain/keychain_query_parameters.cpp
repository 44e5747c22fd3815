#include "keychain_query_parameters.h"

#include <QVariantMap>

#include "secure_storage_channel.h"

namespace {

namespace Opt = SecureStorageChannel::Option;

std::optional<QString> textAt(const QVariantMap &map, const char *key) {
    const auto it = map.constFind(QLatin1String(key));
    if (it == map.constEnd() || it->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->toString();
}

// Flags travel as the texts "true" and "false"; anything else is absent.
std::optional<bool> flagAt(const QVariantMap &map, const char *key) {
    const std::optional<QString> text = textAt(map, key);
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

}  // namespace

KeychainQueryParameters KeychainQueryParameters::parse(const QVariant &arguments) {
    KeychainQueryParameters p;
    if (arguments.typeId() != QMetaType::QVariantMap) {
        return p;
    }
    const QVariantMap top = arguments.toMap();
    p.key = textAt(top, SecureStorageChannel::Arg::key);
    p.value = textAt(top, SecureStorageChannel::Arg::value);

    const QVariant optionsValue = top.value(QLatin1String(SecureStorageChannel::Arg::options));
    const QVariantMap options = optionsValue.typeId() == QMetaType::QVariantMap ? optionsValue.toMap() : QVariantMap();
    p.accessGroup = textAt(options, Opt::groupId);
    p.service = textAt(options, Opt::accountName);
    p.isSynchronizable = flagAt(options, Opt::synchronizable);
    p.accessibilityLevel = textAt(options, Opt::accessibility);
    p.usesDataProtectionKeychain = textAt(options, Opt::usesDataProtectionKeychain) != QLatin1String("false");
    p.itemLabel = textAt(options, Opt::label);
    p.itemDescription = textAt(options, Opt::description);
    p.itemComment = textAt(options, Opt::comment);
    p.isHidden = flagAt(options, Opt::isHidden);
    p.isPlaceholder = flagAt(options, Opt::isPlaceholder);
    p.shouldReturnPersistentReference = flagAt(options, Opt::persistentReference);
    p.authenticationUIBehavior = textAt(options, Opt::authenticationUIBehavior);
    p.accessControlFlags = textAt(options, Opt::accessControlFlags);
    return p;
}

std::optional<QString> KeychainQueryParameters::contradiction() const {
    if (isHidden.value_or(false) && isPlaceholder.value_or(false)) {
        return QStringLiteral("Cannot use both kSecAttrIsInvisible and kSecAttrIsNegative together.");
    }
    if (shouldReturnPersistentReference.value_or(false) && shouldReturnData) {
        return QStringLiteral("Cannot use kSecReturnPersistentRef and kSecReturnData together.");
    }
    return std::nullopt;
}

KeychainItemQuery KeychainQueryParameters::itemQuery(bool withKey) const {
    return {service, withKey ? key : std::nullopt};
}
