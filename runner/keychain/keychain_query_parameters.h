#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include "secret_service_keychain.h"

// One secure-storage call's arguments: "key" and "value" at the top level and the
// "options" map of texts. A missing or wrong-typed entry is absent, never an error.
// Options without a meaning on the Secret Service (access group, synchronizable,
// accessibility, data-protection keychain, access control, description, comment) are
// parsed and ignored: an item is only readable while its collection is unlocked.
struct KeychainQueryParameters {
    std::optional<QString> key;
    std::optional<QString> value;
    std::optional<QString> accessGroup;
    std::optional<QString> service;
    std::optional<bool> isSynchronizable;
    std::optional<QString> accessibilityLevel;
    bool usesDataProtectionKeychain = true;
    bool shouldReturnData = true;
    std::optional<QString> itemLabel;
    std::optional<QString> itemDescription;
    std::optional<QString> itemComment;
    std::optional<bool> isHidden;
    std::optional<bool> isPlaceholder;
    std::optional<bool> shouldReturnPersistentReference;
    std::optional<QString> authenticationUIBehavior;
    std::optional<QString> accessControlFlags;

    static KeychainQueryParameters parse(const QVariant &arguments);

    // Options that contradict each other, as the message the call is refused with.
    std::optional<QString> contradiction() const;

    // The items the call is about: this service, and this key unless `withKey` is false.
    KeychainItemQuery itemQuery(bool withKey = true) const;
};
