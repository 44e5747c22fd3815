#include "screens/auth/auth_form_rules.h"

#include <QRegularExpression>

namespace AuthFormRules {

QString normalizedEmail(const QString &typed) {
    return typed.trimmed().toLower();
}

std::optional<QString> validateActivationCode(const QString &code) {
    if (code.isEmpty()) {
        return QStringLiteral("enterActivationCode");
    }
    return std::nullopt;
}

std::optional<QString> validateRegistrationPassword(const QString &password) {
    if (password.size() < minimumPasswordLength) {
        return QStringLiteral("passwordTooShort");
    }
    return std::nullopt;
}

std::optional<QString> validateConfirmation(const QString &confirmation, const QString &password) {
    if (confirmation != password) {
        return QStringLiteral("passwordsDoNotMatch");
    }
    return std::nullopt;
}

std::optional<QString> validateResetEmail(const QString &email) {
    static const QRegularExpression pattern(QStringLiteral("^[^@]+@[^@]+\\.[^@]+"));
    if (email.isEmpty()) {
        return QStringLiteral("emailRequired");
    }
    if (!pattern.match(email).hasMatch()) {
        return QStringLiteral("enterAValidEmail");
    }
    return std::nullopt;
}

std::optional<QString> validateVerificationCode(const QString &code) {
    if (code.isEmpty()) {
        return QStringLiteral("verificationCodeRequired");
    }
    return std::nullopt;
}

std::optional<QString> validateNewPassword(const QString &password) {
    if (password.isEmpty()) {
        return QStringLiteral("passwordRequired");
    }
    return validateRegistrationPassword(password);
}

}  // namespace AuthFormRules
