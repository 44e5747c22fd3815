#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One reachability token of a device as the backend keeps it.
struct PushMessageToken {
    QString token;
    QString type;
    bool isPushKit = false;
    std::optional<QString> deviceId;

    // "token", "type" and "isPushKit" are required. Throws ChatRecordError.
    static PushMessageToken fromJson(const QJsonObject &json);
    // Always all four keys ("deviceId" null when absent).
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const PushMessageToken &) const = default;
};
