#pragma once

#include <QJsonObject>
#include <QString>

// One presence entry of a channel as the backend reports it.
struct GetPresenceInfoItem {
    QString user;
    QString client;
    QJsonObject connInfo;  // "conn_info"
    QJsonObject chanInfo;  // "chan_info"

    static GetPresenceInfoItem fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const GetPresenceInfoItem &) const = default;
};

// What the chat engine keeps per present participant.
struct UserPresenceInfo {
    QString type;  // "client" or "agent"
    QString username;
    QString channel;
    qint64 id = 0;
    bool isActive = false;

    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const UserPresenceInfo &) const = default;
};

// The presence key: the id's decimal text, "_" and the type ("12_agent").
QString presenceKey(qint64 userId, const QString &type);
