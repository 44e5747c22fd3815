#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "models/chat/profile_picture_payload.h"

// The signed-in client's profile, as "/getClient" returns it.
struct GetClientResponse {
    qint64 id = 0;
    QString name;
    QString email;
    bool isEmailVerified = false;
    std::optional<ProfilePicturePayload> profilePicture;
    std::optional<QDateTime> createdAt;  // UTC
    std::optional<QString> language;
    std::optional<QString> country;
    bool isDeveloper = false;  // false when absent or null

    // Throws ChatRecordError when a required member is missing or a member has the wrong type.
    static GetClientResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const GetClientResponse &) const = default;
};
