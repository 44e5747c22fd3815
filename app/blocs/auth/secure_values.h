#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// The secure key-value store (the user's keychain) as the sign-in state uses it: the
// session's token pair and the remembered credentials. Failures are thrown.
class SecureValues {
public:
    virtual ~SecureValues() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};
