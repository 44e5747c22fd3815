#include "data/api/api_envelope.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"

// Call control and remote-control consent.

QCoro::Task<QJsonValue> AuthRepository::acceptCall(QString callId, QString deviceId) {
    return postForData(QStringLiteral("/acceptCall"),
                       {{QStringLiteral("callId"), callId}, {QStringLiteral("deviceId"), deviceId}});
}

QCoro::Task<QJsonValue> AuthRepository::endCall(QString callId, QString deviceId) {
    JsonBody body{{QStringLiteral("callId"), callId}};
    if (!deviceId.isEmpty()) {
        body.add(QStringLiteral("deviceId"), deviceId);
    }
    return postForData(QStringLiteral("/endCall"), std::move(body));
}

QCoro::Task<QJsonObject> AuthRepository::getCallStatus(QString callId) {
    return read<QJsonObject>(postForData(QStringLiteral("/getCallStatus"), {{QStringLiteral("callId"), callId}}),
                             [](const QJsonValue &data) { return ApiEnvelope::object(data, "the call status"); });
}

QCoro::Task<void> AuthRepository::updateCallStatus(QString callId, CallStatus status) {
    return logReply(
        dio_.post(QStringLiteral("/updateCallStatus"),
                  {{QStringLiteral("callId"), callId}, {QStringLiteral("status"), backendCallStatusWord(status)}}),
        QStringLiteral("updateCallStatus reply: "));
}

QCoro::Task<void> AuthRepository::acknowledgeCallPush(QString callId, QString pushAckState) {
    return ignoreFailure(
        dio_.post(QStringLiteral("/acknowledgeCallPush"),
                  {{QStringLiteral("callId"), callId}, {QStringLiteral("pushAckState"), pushAckState}}));
}

QCoro::Task<void> AuthRepository::signalClientReadyForRemoteControl(QString callId) {
    return ignoreFailure(
        dio_.post(QStringLiteral("/signalClientReadyForRemoteControl"), {{QStringLiteral("callId"), callId}}));
}

QCoro::Task<void> AuthRepository::remoteControlAccessGranted(QString callId) {
    return discardReply(dio_.post(QStringLiteral("/remoteControlAccessGranted"), {{QStringLiteral("callId"), callId}}));
}

QCoro::Task<void> AuthRepository::remoteControlEnded(QString callId, QString reason) {
    return discardReply(dio_.post(QStringLiteral("/remoteControlEnded"),
                                  {{QStringLiteral("callId"), callId}, {QStringLiteral("reason"), reason}}));
}

QCoro::Task<void> AuthRepository::rejectRemoteControl(QString callId, std::optional<QString> reason) {
    JsonBody body{{QStringLiteral("callId"), callId}};
    if (reason) {
        body.add(QStringLiteral("reason"), *reason);
    }
    return discardReply(dio_.post(QStringLiteral("/rejectRemoteControl"), std::move(body)));
}
