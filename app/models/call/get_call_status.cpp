#include "models/call/get_call_status.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"
#include "models/chat/utc_date_time_converter.h"

namespace {
constexpr const char *kRecord = "GetCallStatus";
}

GetCallStatus GetCallStatus::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    GetCallStatus status;
    status.callId = requireText(json, QStringLiteral("callId"), kRecord);
    status.startedAt = requireDate(json, QStringLiteral("startedAt"), kRecord);
    status.endedAt = optionalDate(json, QStringLiteral("endedAt"), kRecord);
    status.acceptedAt = optionalDate(json, QStringLiteral("acceptedAt"), kRecord);
    status.acceptedByDeviceId = optionalText(json, QStringLiteral("acceptedByDeviceId"), kRecord);
    status.clientId = requireInteger(json, QStringLiteral("clientId"), kRecord);
    status.clientName = requireText(json, QStringLiteral("clientName"), kRecord);
    status.caller = requireInteger(json, QStringLiteral("caller"), kRecord);
    status.callerName = requireText(json, QStringLiteral("callerName"), kRecord);
    status.callStatus = optionalText(json, QStringLiteral("callStatus"), kRecord);
    return status;
}

QJsonObject GetCallStatus::toJson() const {
    using namespace ChatJson;
    QJsonObject json;
    json.insert(QStringLiteral("callId"), callId);
    json.insert(QStringLiteral("startedAt"), UtcDateTimeConverter::toJson(startedAt));
    json.insert(QStringLiteral("endedAt"), dateOrNull(endedAt));
    json.insert(QStringLiteral("acceptedAt"), dateOrNull(acceptedAt));
    json.insert(QStringLiteral("acceptedByDeviceId"), textOrNull(acceptedByDeviceId));
    json.insert(QStringLiteral("clientId"), clientId);
    json.insert(QStringLiteral("clientName"), clientName);
    json.insert(QStringLiteral("caller"), caller);
    json.insert(QStringLiteral("callerName"), callerName);
    json.insert(QStringLiteral("callStatus"), textOrNull(callStatus));
    return json;
}

QString GetCallStatus::toString() const {
    return TextForm::Builder(kRecord)
        .add("callId", callId)
        .add("startedAt", startedAt)
        .add("endedAt", endedAt)
        .add("acceptedAt", acceptedAt)
        .add("acceptedByDeviceId", acceptedByDeviceId)
        .add("clientId", clientId)
        .add("clientName", clientName)
        .add("caller", caller)
        .add("callerName", callerName)
        .add("callStatus", callStatus)
        .str();
}

bool GetCallStatus::isFinalStatus(const std::optional<QString> &status) {
    return status && (*status == u"Hangup" || *status == u"Rejected" || *status == u"Finished");
}
