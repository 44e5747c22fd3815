#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The backend's view of one call, as "/getCallStatus" returns it. Dates are in UTC.
struct GetCallStatus {
    QString callId;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    std::optional<QDateTime> acceptedAt;
    std::optional<QString> acceptedByDeviceId;
    qint64 clientId = 0;
    QString clientName;
    qint64 caller = 0;  // the agent's id
    QString callerName;
    // "Created", "Started", "Ringing", "Accepted", "Rejected", "Hangup", "Finished" or "Not Answer".
    std::optional<QString> callStatus;

    // Throws ChatRecordError when a required member is missing or a member has the wrong type.
    static GetCallStatus fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;

    // "Hangup", "Rejected" and "Finished" are final; "Not Answer" is not.
    static bool isFinalStatus(const std::optional<QString> &status);
    bool isFinal() const { return isFinalStatus(callStatus); }

    bool operator==(const GetCallStatus &) const = default;
};
