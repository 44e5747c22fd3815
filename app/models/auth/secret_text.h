#pragma once

#include <QString>

#include <optional>

// How the text forms of records show a secret (a token, a PIN): only whether it is set.
namespace SecretText {

inline QString mask(const QString &secret) {
    return secret.isEmpty() ? QString() : QStringLiteral("<hidden>");
}

inline QString mask(const std::optional<QString> &secret) {
    return secret ? mask(*secret) : QStringLiteral("null");
}

}  // namespace SecretText
