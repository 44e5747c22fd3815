#pragma once

#include <QString>
#include <optional>

// Form rules shared by the sign-in pages. Each validator answers the key of the
// message to show, or nothing when the value is acceptable.
namespace AuthFormRules {

inline constexpr int minimumPasswordLength = 6;

// The e-mail as sent to the backend: trimmed and lower-cased.
QString normalizedEmail(const QString &typed);

std::optional<QString> validateActivationCode(const QString &code);
std::optional<QString> validateRegistrationPassword(const QString &password);
std::optional<QString> validateConfirmation(const QString &confirmation, const QString &password);
std::optional<QString> validateResetEmail(const QString &email);
std::optional<QString> validateVerificationCode(const QString &code);
std::optional<QString> validateNewPassword(const QString &password);

}  // namespace AuthFormRules
