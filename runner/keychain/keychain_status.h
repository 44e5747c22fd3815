#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// Result codes of keychain operations, in the numbering the secure-storage channel
// reports (0 is success). The Secret Service's failures are mapped onto these.
namespace KeychainStatus {
inline constexpr qint32 success = 0;
inline constexpr qint32 invalidParameters = -50;
inline constexpr qint32 userCanceled = -128;
inline constexpr qint32 notAvailable = -25291;  // no Secret Service on the session bus
inline constexpr qint32 itemNotFound = -25300;
inline constexpr qint32 interactionNotAllowed = -25308;  // the keyring is locked and was not unlocked
inline constexpr qint32 internalError = -26276;
}  // namespace KeychainStatus

struct KeychainFailure {
    qint32 status = KeychainStatus::internalError;
    QString message;  // the system's text for the failure; may be empty
};

// The value of a keychain operation, or why it failed.
template <typename T>
class KeychainResult {
public:
    static KeychainResult success(T value) { return KeychainResult(std::move(value)); }
    static KeychainResult failure(qint32 status, QString message) {
        return KeychainResult(KeychainFailure{status, std::move(message)});
    }
    KeychainResult(KeychainFailure failure) : failure_(std::move(failure)) {}  // NOLINT: failures convert

    bool ok() const { return value_.has_value(); }
    const T &value() const { return *value_; }
    const KeychainFailure &failure() const { return failure_; }

private:
    explicit KeychainResult(T value) : value_(std::move(value)) {}

    std::optional<T> value_;
    KeychainFailure failure_;
};
