#pragma once

#include <QJsonObject>
#include <QString>

// The reply of "/login": the client's id, the token pair and whether the e-mail
// address is verified.
struct LoginResponse {
    qint64 id = 0;
    QString accessToken;
    QString refreshToken;
    bool isEmailVerified = false;

    // Every member is required; "id" may be any JSON number (its integer part is kept).
    // Throws ChatRecordError.
    static LoginResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The tokens are shown only as present or absent.
    QString toString() const;
    bool operator==(const LoginResponse &) const = default;
};
