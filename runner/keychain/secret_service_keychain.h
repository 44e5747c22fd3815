#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "keychain_status.h"

// Which items an operation works on: our own items (one schema) whose attributes match
// the fields that are set. An item is identified by (service, account).
struct KeychainItemQuery {
    std::optional<QString> service;
    std::optional<QString> account;
};

struct KeychainEntry {
    QString account;
    QByteArray secret;
};

// The user's keychain on Linux: the Secret Service over D-Bus, through libsecret.
// Every call blocks (D-Bus round trips, possibly an unlock prompt), so call it from a
// worker thread, never the GUI thread. There is no fallback store: without a Secret
// Service every call fails with KeychainStatus::notAvailable.
namespace SecretServiceKeychain {

// The secret of the first matching item, or nothing when none matches. A match that
// stays locked (the unlock prompt was refused) is a failure, never "absent".
KeychainResult<std::optional<QByteArray>> read(const KeychainItemQuery &query);

// Every matching item that has an account attribute.
KeychainResult<QList<KeychainEntry>> readAll(const KeychainItemQuery &query);

// Whether any item matches; locked items count and are not unlocked.
KeychainResult<bool> contains(const KeychainItemQuery &query);

// Stores the secret under exactly the query's attributes in the default collection. An
// existing item is replaced in one step by the service, so a failed write leaves the
// old secret in place.
KeychainResult<bool> write(const KeychainItemQuery &query, const QByteArray &secret, const char *contentType,
                           const QString &label);

// The label a keyring manager shows for one of our items: the program's name and the
// item's key, so a user can tell what it is.
QString itemLabel(const QString &key);

// Deletes every matching item; true when there was one.
KeychainResult<bool> remove(const KeychainItemQuery &query);

// Whether the default collection exists and is unlocked.
KeychainResult<bool> isDefaultCollectionUnlocked();

}  // namespace SecretServiceKeychain
