#include "models/chat/presence_info.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

GetPresenceInfoItem GetPresenceInfoItem::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    static constexpr const char *record = "GetPresenceInfoItem";
    return {requireText(json, QStringLiteral("user"), record), requireText(json, QStringLiteral("client"), record),
            requireObject(json, QStringLiteral("conn_info"), record),
            requireObject(json, QStringLiteral("chan_info"), record)};
}

QJsonObject GetPresenceInfoItem::toJson() const {
    return {{QStringLiteral("user"), user},
            {QStringLiteral("client"), client},
            {QStringLiteral("conn_info"), connInfo},
            {QStringLiteral("chan_info"), chanInfo}};
}

QString GetPresenceInfoItem::toString() const {
    return TextForm::Builder("GetPresenceInfoItem")
        .add("user", user)
        .add("client", client)
        .add("connInfo", connInfo)
        .add("chanInfo", chanInfo)
        .str();
}

QJsonObject UserPresenceInfo::toJson() const {
    return {{QStringLiteral("type"), type},
            {QStringLiteral("username"), username},
            {QStringLiteral("channel"), channel},
            {QStringLiteral("id"), id},
            {QStringLiteral("isActive"), isActive}};
}

QString UserPresenceInfo::toString() const {
    return TextForm::Builder("UserPresenceInfo")
        .add("type", type)
        .add("username", username)
        .add("channel", channel)
        .add("id", id)
        .add("isActive", isActive)
        .str();
}

QString presenceKey(qint64 userId, const QString &type) {
    return QString::number(userId) + QLatin1Char('_') + type;
}
