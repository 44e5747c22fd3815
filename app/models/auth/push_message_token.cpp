#include "models/auth/push_message_token.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

namespace {
constexpr const char *kRecord = "PushMessageToken";
}

PushMessageToken PushMessageToken::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    PushMessageToken token;
    token.token = requireText(json, QStringLiteral("token"), kRecord);
    token.type = requireText(json, QStringLiteral("type"), kRecord);
    token.isPushKit = requireBool(json, QStringLiteral("isPushKit"), kRecord);
    token.deviceId = optionalText(json, QStringLiteral("deviceId"), kRecord);
    return token;
}

QJsonObject PushMessageToken::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("token"), token);
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("isPushKit"), isPushKit);
    json.insert(QStringLiteral("deviceId"), ChatJson::textOrNull(deviceId));
    return json;
}

QString PushMessageToken::toString() const {
    return TextForm::Builder(kRecord)
        .add("token", token)
        .add("type", type)
        .add("isPushKit", isPushKit)
        .add("deviceId", deviceId)
        .str();
}
