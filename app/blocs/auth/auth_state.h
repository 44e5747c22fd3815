#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "models/auth/push_message_token.h"
#include "models/chat/profile_picture_payload.h"

// The client's sign-in state: whether the client is signed in, the token pair, the
// client's identity and profile, and this device's reachability tokens.
struct AuthState {
    bool isLoggedIn = false;
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    bool isEmailVerified = false;
    std::optional<qint64> clientId;
    std::optional<QString> clientName;
    std::optional<QString> clientEmail;
    std::optional<ProfilePicturePayload> profilePicture;
    std::optional<QDateTime> createdAt;  // UTC
    QList<PushMessageToken> localPushMessageTokens;
    bool isDeveloper = false;

    bool hasAccessToken() const { return accessToken && !accessToken->isEmpty(); }
    bool hasRefreshToken() const { return refreshToken && !refreshToken->isEmpty(); }

    // The JSON form of every field except the two tokens, which live in the secure store.
    QJsonObject toJson() const;
    // Reads that form: a missing or null flag is false, "clientId" may be any number (its
    // integer part is kept), a missing list is empty. Tokens in the JSON are ignored.
    // Throws ChatRecordError for a member of the wrong type.
    static AuthState fromJson(const QJsonObject &json);

    // Every field by name; the tokens only as set or not.
    QString toString() const;

    template <typename Change>
    AuthState with(Change &&change) const {
        AuthState copy = *this;
        std::forward<Change>(change)(copy);
        return copy;
    }
    AuthState withTokens(std::optional<QString> access, std::optional<QString> refresh) const;

    bool operator==(const AuthState &) const = default;
};
