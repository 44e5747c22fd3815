#include "blocs/auth/auth_state.h"

#include <QJsonArray>

#include "models/auth/secret_text.h"
#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"
#include "models/chat/utc_date_time_converter.h"

namespace {
constexpr const char *kRecord = "AuthState";
}

QJsonObject AuthState::toJson() const {
    using namespace ChatJson;
    QJsonArray tokens;
    for (const PushMessageToken &token : localPushMessageTokens) {
        tokens.append(token.toJson());
    }
    QJsonObject json;
    json.insert(QStringLiteral("isLoggedIn"), isLoggedIn);
    json.insert(QStringLiteral("isEmailVerified"), isEmailVerified);
    json.insert(QStringLiteral("clientId"), integerOrNull(clientId));
    json.insert(QStringLiteral("clientName"), textOrNull(clientName));
    json.insert(QStringLiteral("clientEmail"), textOrNull(clientEmail));
    json.insert(QStringLiteral("profilePicture"), profilePicture ? QJsonValue(profilePicture->toJson()) : QJsonValue());
    json.insert(QStringLiteral("createdAt"), dateOrNull(createdAt));
    json.insert(QStringLiteral("localPushMessageTokens"), tokens);
    json.insert(QStringLiteral("isDeveloper"), isDeveloper);
    return json;
}

AuthState AuthState::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    AuthState state;
    state.isLoggedIn = optionalBool(json, QStringLiteral("isLoggedIn"), false, kRecord);
    state.isEmailVerified = optionalBool(json, QStringLiteral("isEmailVerified"), false, kRecord);
    state.clientId = optionalInteger(json, QStringLiteral("clientId"), kRecord);
    state.clientName = optionalText(json, QStringLiteral("clientName"), kRecord);
    state.clientEmail = optionalText(json, QStringLiteral("clientEmail"), kRecord);
    if (const auto picture = optionalObject(json, QStringLiteral("profilePicture"), kRecord)) {
        state.profilePicture = ProfilePicturePayload::fromJson(*picture);
    }
    state.createdAt = optionalDate(json, QStringLiteral("createdAt"), kRecord);
    if (const auto tokens = optionalArray(json, QStringLiteral("localPushMessageTokens"), kRecord)) {
        for (const QJsonValue &token : *tokens) {
            state.localPushMessageTokens.append(
                PushMessageToken::fromJson(objectElement(token, QStringLiteral("localPushMessageTokens"), kRecord)));
        }
    }
    state.isDeveloper = optionalBool(json, QStringLiteral("isDeveloper"), false, kRecord);
    return state;
}

QString AuthState::toString() const {
    return TextForm::Builder(kRecord)
        .add("isLoggedIn", isLoggedIn)
        .add("accessToken", SecretText::mask(accessToken))
        .add("refreshToken", SecretText::mask(refreshToken))
        .add("isEmailVerified", isEmailVerified)
        .add("clientId", clientId)
        .add("clientName", clientName)
        .add("clientEmail", clientEmail)
        .add("profilePicture", profilePicture)
        .add("createdAt", createdAt)
        .add("localPushMessageTokens", localPushMessageTokens)
        .add("isDeveloper", isDeveloper)
        .str();
}

AuthState AuthState::withTokens(std::optional<QString> access, std::optional<QString> refresh) const {
    AuthState copy = *this;
    copy.accessToken = std::move(access);
    copy.refreshToken = std::move(refresh);
    return copy;
}
