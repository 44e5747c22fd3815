#include "models/auth/get_client_response.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

namespace {
constexpr const char *kRecord = "GetClientResponse";
}

GetClientResponse GetClientResponse::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    GetClientResponse client;
    client.id = requireInteger(json, QStringLiteral("id"), kRecord);
    client.name = requireText(json, QStringLiteral("name"), kRecord);
    client.email = requireText(json, QStringLiteral("email"), kRecord);
    client.isEmailVerified = requireBool(json, QStringLiteral("isEmailVerified"), kRecord);
    if (const auto picture = optionalObject(json, QStringLiteral("profilePicture"), kRecord)) {
        client.profilePicture = ProfilePicturePayload::fromJson(*picture);
    }
    client.createdAt = optionalDate(json, QStringLiteral("createdAt"), kRecord);
    client.language = optionalText(json, QStringLiteral("language"), kRecord);
    client.country = optionalText(json, QStringLiteral("country"), kRecord);
    client.isDeveloper = optionalBool(json, QStringLiteral("isDeveloper"), false, kRecord);
    return client;
}

QJsonObject GetClientResponse::toJson() const {
    using namespace ChatJson;
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("email"), email);
    json.insert(QStringLiteral("isEmailVerified"), isEmailVerified);
    json.insert(QStringLiteral("profilePicture"), profilePicture ? QJsonValue(profilePicture->toJson()) : QJsonValue());
    json.insert(QStringLiteral("createdAt"), dateOrNull(createdAt));
    json.insert(QStringLiteral("language"), textOrNull(language));
    json.insert(QStringLiteral("country"), textOrNull(country));
    json.insert(QStringLiteral("isDeveloper"), isDeveloper);
    return json;
}

QString GetClientResponse::toString() const {
    return TextForm::Builder(kRecord)
        .add("id", id)
        .add("name", name)
        .add("email", email)
        .add("isEmailVerified", isEmailVerified)
        .add("profilePicture", profilePicture)
        .add("createdAt", createdAt)
        .add("language", language)
        .add("country", country)
        .add("isDeveloper", isDeveloper)
        .str();
}
