#include "models/auth/login_response.h"

#include "models/auth/secret_text.h"
#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

namespace {
constexpr const char *kRecord = "LoginResponse";
}

LoginResponse LoginResponse::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    LoginResponse reply;
    reply.id = requireInteger(json, QStringLiteral("id"), kRecord);
    reply.accessToken = requireText(json, QStringLiteral("accessToken"), kRecord);
    reply.refreshToken = requireText(json, QStringLiteral("refreshToken"), kRecord);
    reply.isEmailVerified = requireBool(json, QStringLiteral("isEmailVerified"), kRecord);
    return reply;
}

QJsonObject LoginResponse::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("accessToken"), accessToken);
    json.insert(QStringLiteral("refreshToken"), refreshToken);
    json.insert(QStringLiteral("isEmailVerified"), isEmailVerified);
    return json;
}

QString LoginResponse::toString() const {
    return TextForm::Builder(kRecord)
        .add("id", id)
        .add("accessToken", SecretText::mask(accessToken))
        .add("refreshToken", SecretText::mask(refreshToken))
        .add("isEmailVerified", isEmailVerified)
        .str();
}
