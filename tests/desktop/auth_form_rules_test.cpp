#include "screens/auth/auth_form_rules.h"

#include <gtest/gtest.h>

using namespace AuthFormRules;

TEST(AuthFormRules, EmailIsTrimmedAndLowerCased) {
    EXPECT_EQ(normalizedEmail(QStringLiteral("  Jane.Doe@Example.COM \t")), QStringLiteral("jane.doe@example.com"));
}

TEST(AuthFormRules, PasswordLength) {
    EXPECT_EQ(validateRegistrationPassword(QStringLiteral("12345")), QStringLiteral("passwordTooShort"));
    EXPECT_EQ(validateRegistrationPassword(QStringLiteral("123456")), std::nullopt);
    EXPECT_EQ(validateNewPassword(QString()), QStringLiteral("passwordRequired"));
    EXPECT_EQ(validateNewPassword(QStringLiteral("abcde")), QStringLiteral("passwordTooShort"));
    EXPECT_EQ(validateNewPassword(QStringLiteral("abcdef")), std::nullopt);
}

TEST(AuthFormRules, ConfirmationMustMatchExactly) {
    EXPECT_EQ(validateConfirmation(QStringLiteral("secret1"), QStringLiteral("secret1")), std::nullopt);
    EXPECT_EQ(validateConfirmation(QStringLiteral("secret1 "), QStringLiteral("secret1")),
              QStringLiteral("passwordsDoNotMatch"));
}

TEST(AuthFormRules, ResetEmailPattern) {
    struct Case {
        QString email;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("emailRequired")},
        {QStringLiteral("jane@localhost"), QStringLiteral("enterAValidEmail")},
        {QStringLiteral("jane@example.com"), std::nullopt},
        {QStringLiteral("@example.com"), QStringLiteral("enterAValidEmail")},
        {QStringLiteral("jane@example."), QStringLiteral("enterAValidEmail")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validateResetEmail(c.email), c.message) << c.email.toStdString();
    }
}

TEST(AuthFormRules, RequiredCodes) {
    EXPECT_EQ(validateActivationCode(QString()), QStringLiteral("enterActivationCode"));
    EXPECT_EQ(validateActivationCode(QStringLiteral("42")), std::nullopt);
    EXPECT_EQ(validateVerificationCode(QString()), QStringLiteral("verificationCodeRequired"));
}
