#pragma once

#include "blocs/auth/secure_values.h"
#include "data/secure/secure_kv_storage.h"

// The application's keychain store as the sign-in state's secure values.
class SecureKvValues final : public SecureValues {
public:
    explicit SecureKvValues(SecureKvStorage &storage) : storage_(storage) {}

    QCoro::Task<std::optional<QString>> read(QString key) override { return storage_.read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override {
        return storage_.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return storage_.remove(std::move(key)); }

private:
    SecureKvStorage &storage_;
};
