#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "models/call_status/call_status.h"

// One incoming call as the backend announces it ("incoming_call"), plus its local status.
// The JSON keys are the field names, snake_case ones included.
struct AppCallData {
    QString state;  // the backend's word, carried as is
    QString uuid;   // the call id; also the gateway rooms' id and the key of "chat:call:<uuid>"
    std::optional<QString> caller_id;
    std::optional<QString> caller_id_type;
    std::optional<QString> conversationId;
    std::optional<QString> caller_name;
    bool isScreenSharing = false;
    CallStatus callStatus = CallStatus::idle;
    std::optional<QString> clientName;
    std::optional<QString> callPin;  // secret: the rooms' PIN
    std::optional<QString> token;    // secret: the gateway token
    std::optional<QString> endpoint;
    std::optional<QString> origin;

    // Whether the gateway secrets are written (the persisted call state leaves them out).
    enum class Secrets { include, omit };

    // "state" and "uuid" are required texts; "callStatus" absent or null is idle, and a
    // name outside the seven statuses fails. Throws ChatRecordError.
    static AppCallData fromJson(const QJsonObject &json);
    static std::optional<AppCallData> tryFromJson(const QJsonObject &json);
    // All thirteen keys, nulls included (the secrets as null when omitted).
    QJsonObject toJson(Secrets secrets = Secrets::include) const;
    // Every field by name; the PIN and the token only as set or not.
    QString toString() const;

    AppCallData withCallStatus(CallStatus status) const;
    AppCallData withIsScreenSharing(bool value) const;
    // The same call without the gateway token and PIN.
    AppCallData withoutSecrets() const;

    bool operator==(const AppCallData &) const = default;
};
