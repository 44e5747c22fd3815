#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/secure/keychain_options.h"

namespace engine {
class BinaryMessenger;
class MethodChannel;
}  // namespace engine

// A failure the keychain plugin reported (or no plugin at all): its code, message and details.
class SecureStorageException : public std::runtime_error {
public:
    SecureStorageException(QString code, QString message, QVariant details = {});

    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    const QVariant &details() const { return details_; }

    static constexpr const char *kNoPlugin = "NO_PLUGIN";  // nobody answers the channel

private:
    QString code_;
    QString message_;
    QVariant details_;
};

// Key-value secrets in the user's keychain, kept by the host's keychain plugin and
// reached over the secure-storage channel. Every operation is asynchronous and throws
// SecureStorageException on a keychain failure. Use it on the GUI thread.
class SecureKvStorage {
public:
    SecureKvStorage(engine::BinaryMessenger *messenger, KeychainOptions options);
    ~SecureKvStorage();

    // The messenger the shared stores use; the application's entry point installs it
    // before the registry starts.

    // The shared store of the sign-in screens and the authentication cubit, built on
    // first access with MacKeychainMode::macOptions() as they are then.
    static SecureKvStorage &instance();

    const KeychainOptions &options() const { return options_; }

    // Hears every failure of the keychain (not a malformed call) before it is thrown.
    void setFailureListener(std::function<void(const SecureStorageException &)> listener) {
        failureListener_ = std::move(listener);
    }

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);

private:
    QCoro::Task<QVariant> call(const char *method, QVariantMap arguments);

    [[noreturn]] void fail(const SecureStorageException &failure) const;

    std::unique_ptr<engine::MethodChannel> channel_;
    KeychainOptions options_;
    std::function<void(const SecureStorageException &)> failureListener_;
};
