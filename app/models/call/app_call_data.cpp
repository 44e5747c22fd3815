#include "models/call/app_call_data.h"

#include "models/auth/secret_text.h"
#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

namespace {

constexpr const char *kRecord = "AppCallData";

CallStatus readCallStatus(const QJsonObject &json) {
    const QJsonValue value = json.value(QStringLiteral("callStatus"));
    if (value.isUndefined() || value.isNull()) {
        return CallStatus::idle;
    }
    const std::optional<CallStatus> status = value.isString() ? callStatusFromName(value.toString()) : std::nullopt;
    if (!status) {
        ChatJson::fail(kRecord, QStringLiteral("callStatus"), "the name of a call status");
    }
    return *status;
}

}  // namespace

AppCallData AppCallData::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    AppCallData call;
    call.state = requireText(json, QStringLiteral("state"), kRecord);
    call.uuid = requireText(json, QStringLiteral("uuid"), kRecord);
    call.caller_id = optionalText(json, QStringLiteral("caller_id"), kRecord);
    call.caller_id_type = optionalText(json, QStringLiteral("caller_id_type"), kRecord);
    call.conversationId = optionalText(json, QStringLiteral("conversationId"), kRecord);
    call.caller_name = optionalText(json, QStringLiteral("caller_name"), kRecord);
    call.isScreenSharing = optionalBool(json, QStringLiteral("isScreenSharing"), false, kRecord);
    call.callStatus = readCallStatus(json);
    call.clientName = optionalText(json, QStringLiteral("clientName"), kRecord);
    call.callPin = optionalText(json, QStringLiteral("callPin"), kRecord);
    call.token = optionalText(json, QStringLiteral("token"), kRecord);
    call.endpoint = optionalText(json, QStringLiteral("endpoint"), kRecord);
    call.origin = optionalText(json, QStringLiteral("origin"), kRecord);
    return call;
}

std::optional<AppCallData> AppCallData::tryFromJson(const QJsonObject &json) {
    try {
        return fromJson(json);
    } catch (const ChatRecordError &) {
        return std::nullopt;
    }
}

QJsonObject AppCallData::toJson(Secrets secrets) const {
    using ChatJson::textOrNull;
    const bool withSecrets = secrets == Secrets::include;
    QJsonObject json;
    json.insert(QStringLiteral("state"), state);
    json.insert(QStringLiteral("uuid"), uuid);
    json.insert(QStringLiteral("caller_id"), textOrNull(caller_id));
    json.insert(QStringLiteral("caller_id_type"), textOrNull(caller_id_type));
    json.insert(QStringLiteral("conversationId"), textOrNull(conversationId));
    json.insert(QStringLiteral("caller_name"), textOrNull(caller_name));
    json.insert(QStringLiteral("isScreenSharing"), isScreenSharing);
    json.insert(QStringLiteral("callStatus"), callStatusName(callStatus));
    json.insert(QStringLiteral("clientName"), textOrNull(clientName));
    json.insert(QStringLiteral("callPin"), withSecrets ? textOrNull(callPin) : QJsonValue());
    json.insert(QStringLiteral("token"), withSecrets ? textOrNull(token) : QJsonValue());
    json.insert(QStringLiteral("endpoint"), textOrNull(endpoint));
    json.insert(QStringLiteral("origin"), textOrNull(origin));
    return json;
}

QString AppCallData::toString() const {
    return TextForm::Builder(kRecord)
        .add("state", state)
        .add("uuid", uuid)
        .add("caller_id", caller_id)
        .add("caller_id_type", caller_id_type)
        .add("conversationId", conversationId)
        .add("caller_name", caller_name)
        .add("isScreenSharing", isScreenSharing)
        .add("callStatus", callStatusName(callStatus))
        .add("clientName", clientName)
        .add("callPin", SecretText::mask(callPin))
        .add("token", SecretText::mask(token))
        .add("endpoint", endpoint)
        .add("origin", origin)
        .str();
}

AppCallData AppCallData::withCallStatus(CallStatus status) const {
    AppCallData copy = *this;
    copy.callStatus = status;
    return copy;
}

AppCallData AppCallData::withIsScreenSharing(bool value) const {
    AppCallData copy = *this;
    copy.isScreenSharing = value;
    return copy;
}

AppCallData AppCallData::withoutSecrets() const {
    AppCallData copy = *this;
    copy.callPin.reset();
    copy.token.reset();
    return copy;
}
