#include "models/chat/get_chat_item.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"
#include "models/chat/utc_date_time_converter.h"

using namespace ChatJson;

namespace {

constexpr const char *kRecord = "GetChatItem";

// Participant ids arrive as the decimal texts of object keys.
qint64 idKey(const QString &key, const QString &member) {
    bool ok = false;
    const qint64 id = key.toLongLong(&ok, 10);
    if (!ok || key.trimmed() != key) {
        fail(kRecord, member, "keyed by decimal ids");
    }
    return id;
}

QMap<qint64, GetChatItemUnreadMapItem> readUnreadMap(const QJsonObject &json, const QString &key) {
    QMap<qint64, GetChatItemUnreadMapItem> map;
    const QJsonObject object = requireObject(json, key, kRecord);
    for (auto it = object.begin(); it != object.end(); ++it) {
        map.insert(idKey(it.key(), key), GetChatItemUnreadMapItem::fromJson(objectElement(it.value(), key, kRecord)));
    }
    return map;
}

QMap<qint64, std::optional<ProfilePicturePayload>> readPictureMap(const QJsonObject &json, const QString &key) {
    QMap<qint64, std::optional<ProfilePicturePayload>> map;
    const QJsonObject object = requireObject(json, key, kRecord);
    for (auto it = object.begin(); it != object.end(); ++it) {
        const qint64 id = idKey(it.key(), key);
        if (it.value().isNull()) {
            map.insert(id, std::nullopt);
        } else {
            map.insert(id, ProfilePicturePayload::fromJson(objectElement(it.value(), key, kRecord)));
        }
    }
    return map;
}

QList<GetChatParticipantInfo> readParticipants(const QJsonObject &json, const QString &key) {
    QList<GetChatParticipantInfo> list;
    for (const QJsonValue &element : optionalArray(json, key, kRecord).value_or(QJsonArray())) {
        list.append(GetChatParticipantInfo::fromJson(objectElement(element, key, kRecord)));
    }
    return list;
}

template <typename T>
QJsonObject writeIdMap(const QMap<qint64, T> &map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if constexpr (std::is_same_v<T, std::optional<ProfilePicturePayload>>) {
            object.insert(QString::number(it.key()), it.value() ? QJsonValue(it.value()->toJson()) : QJsonValue());
        } else {
            object.insert(QString::number(it.key()), it.value().toJson());
        }
    }
    return object;
}

template <typename T>
QJsonArray writeList(const QList<T> &list) {
    QJsonArray array;
    for (const T &element : list) {
        if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, QString>) {
            array.append(element);
        } else {
            array.append(element.toJson());
        }
    }
    return array;
}

QJsonValue pictureOrNull(const std::optional<ProfilePicturePayload> &picture) {
    return picture ? QJsonValue(picture->toJson()) : QJsonValue();
}

}  // namespace

GetChatItemUnreadMapItem GetChatItemUnreadMapItem::fromJson(const QJsonObject &json) {
    static constexpr const char *record = "GetChatItemUnreadMapItem";
    return {requireText(json, QStringLiteral("name"), record),
            requireInteger(json, QStringLiteral("unreadCount"), record)};
}

QJsonObject GetChatItemUnreadMapItem::toJson() const {
    return {{QStringLiteral("name"), name}, {QStringLiteral("unreadCount"), unreadCount}};
}

QString GetChatItemUnreadMapItem::toString() const {
    return TextForm::Builder("GetChatItemUnreadMapItem").add("name", name).add("unreadCount", unreadCount).str();
}

GetChatParticipantInfo GetChatParticipantInfo::fromJson(const QJsonObject &json) {
    static constexpr const char *record = "GetChatParticipantInfo";
    GetChatParticipantInfo info;
    info.id = requireInteger(json, QStringLiteral("id"), record);
    info.name = requireText(json, QStringLiteral("name"), record);
    if (const auto picture = optionalObject(json, QStringLiteral("profilePicture"), record)) {
        info.profilePicture = ProfilePicturePayload::fromJson(*picture);
    }
    return info;
}

QJsonObject GetChatParticipantInfo::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("profilePicture"), pictureOrNull(profilePicture)}};
}

QString GetChatParticipantInfo::toString() const {
    return TextForm::Builder("GetChatParticipantInfo")
        .add("id", id)
        .add("name", name)
        .add("profilePicture", profilePicture)
        .str();
}

GetChatItem GetChatItem::fromJson(const QJsonObject &json) {
    GetChatItemFields f;
    f.id = requireInteger(json, QStringLiteral("id"), kRecord);
    f.name = requireText(json, QStringLiteral("name"), kRecord);
    if (const auto picture = optionalObject(json, QStringLiteral("profilePicture"), kRecord)) {
        f.profilePicture = ProfilePicturePayload::fromJson(*picture);
    }
    f.clientsUnreadMessageCountMap = readUnreadMap(json, QStringLiteral("clientsUnreadMessageCountMap"));
    f.agentsUnreadMessageCountMap = readUnreadMap(json, QStringLiteral("agentsUnreadMessageCountMap"));
    f.agentsProfilePictureMap = readPictureMap(json, QStringLiteral("agentsProfilePictureMap"));
    f.clientsProfilePictureMap = readPictureMap(json, QStringLiteral("clientsProfilePictureMap"));
    const std::optional<QDateTime> createdAt =
        UtcDateTimeConverter::parsePlainIso(requireText(json, QStringLiteral("createdAt"), kRecord));
    if (!createdAt) {
        fail(kRecord, QStringLiteral("createdAt"), "an ISO-8601 date");
    }
    f.createdAt = *createdAt;
    f.isGroup = requireBool(json, QStringLiteral("isGroup"), kRecord);
    f.unreadCount = requireInteger(json, QStringLiteral("unreadCount"), kRecord);
    if (const auto last = optionalObject(json, QStringLiteral("lastMessage"), kRecord)) {
        f.lastMessage = GetChatMessagesItem::fromJson(*last);
    }
    f.clientFcmTokens = textList(optionalArray(json, QStringLiteral("clientFcmTokens"), kRecord).value_or(QJsonArray()),
                                 QStringLiteral("clientFcmTokens"), kRecord);
    f.clientParticipants =
        integerList(optionalArray(json, QStringLiteral("clientParticipants"), kRecord).value_or(QJsonArray()),
                    QStringLiteral("clientParticipants"), kRecord);
    f.userParticipants =
        integerList(optionalArray(json, QStringLiteral("userParticipants"), kRecord).value_or(QJsonArray()),
                    QStringLiteral("userParticipants"), kRecord);
    f.clientParticipantsInfo = readParticipants(json, QStringLiteral("clientParticipantsInfo"));
    f.userParticipantsInfo = readParticipants(json, QStringLiteral("userParticipantsInfo"));
    f.isPinned = optionalBool(json, QStringLiteral("isPinned"), false, kRecord);
    f.isMuted = optionalBool(json, QStringLiteral("isMuted"), false, kRecord);
    return GetChatItem(std::move(f));
}

QJsonObject GetChatItem::toJson() const {
    const GetChatItemFields &f = fields();
    return {{QStringLiteral("id"), f.id},
            {QStringLiteral("name"), f.name},
            {QStringLiteral("profilePicture"), pictureOrNull(f.profilePicture)},
            {QStringLiteral("clientsUnreadMessageCountMap"), writeIdMap(f.clientsUnreadMessageCountMap)},
            {QStringLiteral("agentsUnreadMessageCountMap"), writeIdMap(f.agentsUnreadMessageCountMap)},
            {QStringLiteral("agentsProfilePictureMap"), writeIdMap(f.agentsProfilePictureMap)},
            {QStringLiteral("clientsProfilePictureMap"), writeIdMap(f.clientsProfilePictureMap)},
            {QStringLiteral("createdAt"), UtcDateTimeConverter::toIsoText(f.createdAt)},
            {QStringLiteral("isGroup"), f.isGroup},
            {QStringLiteral("unreadCount"), f.unreadCount},
            {QStringLiteral("lastMessage"), f.lastMessage ? QJsonValue(f.lastMessage->toJson()) : QJsonValue()},
            {QStringLiteral("clientFcmTokens"), QJsonArray::fromStringList(f.clientFcmTokens)},
            {QStringLiteral("clientParticipants"), writeList(f.clientParticipants)},
            {QStringLiteral("userParticipants"), writeList(f.userParticipants)},
            {QStringLiteral("clientParticipantsInfo"), writeList(f.clientParticipantsInfo)},
            {QStringLiteral("userParticipantsInfo"), writeList(f.userParticipantsInfo)},
            {QStringLiteral("isPinned"), f.isPinned},
            {QStringLiteral("isMuted"), f.isMuted}};
}

QString GetChatItem::toString() const {
    const GetChatItemFields &f = fields();
    return TextForm::Builder(kRecord)
        .add("id", f.id)
        .add("name", f.name)
        .add("profilePicture", f.profilePicture)
        .add("clientsUnreadMessageCountMap", f.clientsUnreadMessageCountMap)
        .add("agentsUnreadMessageCountMap", f.agentsUnreadMessageCountMap)
        .add("agentsProfilePictureMap", f.agentsProfilePictureMap)
        .add("clientsProfilePictureMap", f.clientsProfilePictureMap)
        .add("createdAt", f.createdAt)
        .add("isGroup", f.isGroup)
        .add("unreadCount", f.unreadCount)
        .add("lastMessage", f.lastMessage)
        .add("clientFcmTokens", f.clientFcmTokens)
        .add("clientParticipants", f.clientParticipants)
        .add("userParticipants", f.userParticipants)
        .add("clientParticipantsInfo", f.clientParticipantsInfo)
        .add("userParticipantsInfo", f.userParticipantsInfo)
        .add("isPinned", f.isPinned)
        .add("isMuted", f.isMuted)
        .str();
}

std::optional<QString> GetChatItem::profilePictureUrl() const {
    const GetChatItemFields &f = fields();
    if (f.isGroup) {
        return f.profilePicture ? std::optional<QString>(f.profilePicture->fileUrl) : std::nullopt;
    }
    if (f.userParticipants.isEmpty()) {
        return std::nullopt;
    }
    const auto entry = f.agentsProfilePictureMap.constFind(f.userParticipants.first());
    if (entry == f.agentsProfilePictureMap.cend() || !entry.value()) {
        return std::nullopt;
    }
    return entry.value()->fileUrl;
}
