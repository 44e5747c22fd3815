#pragma once

#include <QString>
#include <QVariantMap>

// The keychain options the secure store sends with every call: which service its items
// belong to and how they are kept. Flags travel as the texts "true" and "false".
struct KeychainOptions {
    QString accountName;
    QString accessibility;
    bool synchronizable = false;
    bool useDataProtectionKeychain = false;

    QVariantMap toChannelMap() const;
    friend bool operator==(const KeychainOptions &, const KeychainOptions &) = default;
};
