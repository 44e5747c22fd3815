#include "models/chat/get_chat_item.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"
#include "models/chat/utc_date_time_converter.h"

using namespace ChatJson;

namespace {

constexpr const char *kRecord = "GetChatItem";

constexpr std::array<std::string_view, 18> kMemberNames{"id",
                                                        "name",
                                                        "profilePicture",
                                                        "clientsUnreadMessageCountMap",
                                                        "agentsUnreadMessageCountMap",
                                                        "agentsProfilePictureMap",
                                                        "clientsProfilePictureMap",
                                                        "createdAt",
                                                        "isGroup",
                                                        "unreadCount",
                                                        "lastMessage",
                                                        "clientFcmTokens",
                                                        "clientParticipants",
                                                        "userParticipants",
                                                        "clientParticipantsInfo",
                                                        "userParticipantsInfo",
                                                        "isPinned",
                                                        "isMuted"};

consteval qsizetype member(std::string_view name) {
    return memberIndex(kMemberNames, name);
}

const MemberTable &memberTable() {
    static const MemberTable table(kMemberNames);
    return table;
}

// Participant ids arrive as the decimal texts of object keys.
qint64 idKey(const QString &key, const QString &member) {
    // Plain digits, the form ids take, are read here; the general conversion (signs,
    // overflow) costs more than the rest of the record.
    if (!key.isEmpty() && key.size() <= 18) {
        qint64 id = 0;
        bool digitsOnly = true;
        for (const QChar c : key) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                digitsOnly = false;
                break;
            }
            id = id * 10 + (c.unicode() - u'0');
        }
        if (digitsOnly) {
            return id;
        }
    }
    bool ok = false;
    const qint64 id = key.toLongLong(&ok, 10);
    if (!ok || key.trimmed() != key) {
        fail(kRecord, member, "keyed by decimal ids");
    }
    return id;
}

QMap<qint64, GetChatItemUnreadMapItem> readUnreadMap(const Members &members, qsizetype index) {
    const QString &key = members.key(index);
    QMap<qint64, GetChatItemUnreadMapItem> map;
    const QJsonObject object = requireObject(members, index, kRecord);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        map.insert(idKey(it.key(), key), GetChatItemUnreadMapItem::fromJson(objectElement(it.value(), key, kRecord)));
    }
    return map;
}

QMap<qint64, std::optional<ProfilePicturePayload>> readPictureMap(const Members &members, qsizetype index) {
    const QString &key = members.key(index);
    QMap<qint64, std::optional<ProfilePicturePayload>> map;
    const QJsonObject object = requireObject(members, index, kRecord);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const qint64 id = idKey(it.key(), key);
        if (it.value().isNull()) {
            map.insert(id, std::nullopt);
        } else {
            map.insert(id, ProfilePicturePayload::fromJson(objectElement(it.value(), key, kRecord)));
        }
    }
    return map;
}

QList<GetChatParticipantInfo> readParticipants(const Members &members, qsizetype index) {
    QList<GetChatParticipantInfo> list;
    if (const std::optional<QJsonArray> array = optionalArray(members, index, kRecord)) {
        for (const QJsonValue &element : *array) {
            list.append(GetChatParticipantInfo::fromJson(objectElement(element, members.key(index), kRecord)));
        }
    }
    return list;
}

template <typename List, typename Read>
List readList(const Members &members, qsizetype index, Read read) {
    const std::optional<QJsonArray> array = optionalArray(members, index, kRecord);
    return array ? read(*array, members.key(index), kRecord) : List();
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
    const Members m(json, memberTable());
    GetChatItemFields f;
    f.id = requireInteger(m, member("id"), kRecord);
    f.name = requireText(m, member("name"), kRecord);
    if (const auto picture = optionalObject(m, member("profilePicture"), kRecord)) {
        f.profilePicture = ProfilePicturePayload::fromJson(*picture);
    }
    f.clientsUnreadMessageCountMap = readUnreadMap(m, member("clientsUnreadMessageCountMap"));
    f.agentsUnreadMessageCountMap = readUnreadMap(m, member("agentsUnreadMessageCountMap"));
    f.agentsProfilePictureMap = readPictureMap(m, member("agentsProfilePictureMap"));
    f.clientsProfilePictureMap = readPictureMap(m, member("clientsProfilePictureMap"));
    const std::optional<QDateTime> createdAt =
        UtcDateTimeConverter::parsePlainIso(requireText(m, member("createdAt"), kRecord));
    if (!createdAt) {
        fail(kRecord, m.key(member("createdAt")), "an ISO-8601 date");
    }
    f.createdAt = *createdAt;
    f.isGroup = requireBool(m, member("isGroup"), kRecord);
    f.unreadCount = requireInteger(m, member("unreadCount"), kRecord);
    if (const auto last = optionalObject(m, member("lastMessage"), kRecord)) {
        f.lastMessage = GetChatMessagesItem::fromJson(*last);
    }
    f.clientPushTokens = readList<QStringList>(m, member("clientFcmTokens"), textList);
    f.clientParticipants = readList<QList<qint64>>(m, member("clientParticipants"), integerList);
    f.userParticipants = readList<QList<qint64>>(m, member("userParticipants"), integerList);
    f.clientParticipantsInfo = readParticipants(m, member("clientParticipantsInfo"));
    f.userParticipantsInfo = readParticipants(m, member("userParticipantsInfo"));
    f.isPinned = optionalBool(m, member("isPinned"), false, kRecord);
    f.isMuted = optionalBool(m, member("isMuted"), false, kRecord);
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
            {QStringLiteral("clientFcmTokens"), QJsonArray::fromStringList(f.clientPushTokens)},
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
        .add("clientFcmTokens", f.clientPushTokens)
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
