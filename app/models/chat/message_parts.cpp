#include "models/chat/message_parts.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

using namespace ChatJson;

namespace {

QJsonArray integerArray(const QList<qint64> &numbers) {
    QJsonArray array;
    for (const qint64 number : numbers) {
        array.append(number);
    }
    return array;
}

}  // namespace

GetChatMessagesItemMedia GetChatMessagesItemMedia::fromJson(const QJsonObject &json) {
    static constexpr const char *record = "GetChatMessagesItemMedia";
    GetChatMessagesItemMedia media;
    media.name = requireText(json, QStringLiteral("name"), record);
    media.size = optionalDouble(json, QStringLiteral("size"), 0, record);
    media.type = requireText(json, QStringLiteral("type"), record);
    media.fileUrl = requireText(json, QStringLiteral("fileUrl"), record);
    // downloadedFilePath and localPath are this machine's paths: never from the server.
    media.isLoadingDownloadedFilePath =
        optionalBool(json, QStringLiteral("isLoadingDownloadedFilePath"), false, record);
    media.url = optionalText(json, QStringLiteral("url"), record);
    media.thumbnailUrl = optionalText(json, QStringLiteral("thumbnailUrl"), record);
    media.thumbnailUploadName = optionalText(json, QStringLiteral("thumbnailUploadName"), record);
    media.thumbnailOriginalFileName = optionalText(json, QStringLiteral("thumbnailOriginalFileName"), record);
    media.mimeType = requireText(json, QStringLiteral("mimeType"), record);
    media.uploadName = requireText(json, QStringLiteral("uploadName"), record);
    return media;
}

QJsonObject GetChatMessagesItemMedia::toJson() const {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("size"), size},
            {QStringLiteral("type"), type},
            {QStringLiteral("fileUrl"), fileUrl},
            {QStringLiteral("downloadedFilePath"), textOrNull(downloadedFilePath)},
            {QStringLiteral("isLoadingDownloadedFilePath"), isLoadingDownloadedFilePath},
            {QStringLiteral("url"), textOrNull(url)},
            {QStringLiteral("localPath"), textOrNull(localPath)},
            {QStringLiteral("thumbnailUrl"), textOrNull(thumbnailUrl)},
            {QStringLiteral("thumbnailUploadName"), textOrNull(thumbnailUploadName)},
            {QStringLiteral("thumbnailOriginalFileName"), textOrNull(thumbnailOriginalFileName)},
            {QStringLiteral("mimeType"), mimeType},
            {QStringLiteral("uploadName"), uploadName}};
}

QString GetChatMessagesItemMedia::toString() const {
    return TextForm::Builder("GetChatMessagesItemMedia")
        .add("name", name)
        .add("size", size)
        .add("type", type)
        .add("fileUrl", fileUrl)
        .add("downloadedFilePath", downloadedFilePath)
        .add("isLoadingDownloadedFilePath", isLoadingDownloadedFilePath)
        .add("url", url)
        .add("localPath", localPath)
        .add("thumbnailUrl", thumbnailUrl)
        .add("thumbnailUploadName", thumbnailUploadName)
        .add("thumbnailOriginalFileName", thumbnailOriginalFileName)
        .add("mimeType", mimeType)
        .add("uploadName", uploadName)
        .str();
}

GetChatMessagesItemMention GetChatMessagesItemMention::fromJson(const QJsonObject &json) {
    static constexpr const char *record = "GetChatMessagesItemMention";
    GetChatMessagesItemMention mention;
    mention.start = requireInteger(json, QStringLiteral("start"), record);
    mention.length = requireInteger(json, QStringLiteral("length"), record);
    mention.agentIds =
        integerList(requireArray(json, QStringLiteral("agentIds"), record), QStringLiteral("agentIds"), record);
    mention.userType = requireText(json, QStringLiteral("userType"), record);
    mention.clientIds =
        integerList(requireArray(json, QStringLiteral("clientIds"), record), QStringLiteral("clientIds"), record);
    return mention;
}

QJsonObject GetChatMessagesItemMention::toJson() const {
    return {{QStringLiteral("start"), start},
            {QStringLiteral("length"), length},
            {QStringLiteral("agentIds"), integerArray(agentIds)},
            {QStringLiteral("userType"), userType},
            {QStringLiteral("clientIds"), integerArray(clientIds)}};
}

QString GetChatMessagesItemMention::toString() const {
    return TextForm::Builder("GetChatMessagesItemMention")
        .add("start", start)
        .add("length", length)
        .add("agentIds", agentIds)
        .add("userType", userType)
        .add("clientIds", clientIds)
        .str();
}

GetChatMessagesItemReadDeliveryInfo GetChatMessagesItemReadDeliveryInfo::fromJson(const QJsonObject &json) {
    static constexpr const char *record = "GetChatMessagesItemReadDeliveryInfo";
    return {optionalBool(json, QStringLiteral("isRead"), false, record),
            optionalBool(json, QStringLiteral("isDelivered"), false, record),
            optionalDate(json, QStringLiteral("readAt"), record),
            optionalDate(json, QStringLiteral("deliveredAt"), record)};
}

QJsonObject GetChatMessagesItemReadDeliveryInfo::toJson() const {
    return {{QStringLiteral("isRead"), isRead},
            {QStringLiteral("isDelivered"), isDelivered},
            {QStringLiteral("readAt"), dateOrNull(readAt)},
            {QStringLiteral("deliveredAt"), dateOrNull(deliveredAt)}};
}

QString GetChatMessagesItemReadDeliveryInfo::toString() const {
    return TextForm::Builder("GetChatMessagesItemReadDeliveryInfo")
        .add("isRead", isRead)
        .add("isDelivered", isDelivered)
        .add("readAt", readAt)
        .add("deliveredAt", deliveredAt)
        .str();
}

MessageReactor MessageReactor::fromJson(const QJsonObject &json) {
    static constexpr const char *record = "MessageReactor";
    return {optionalInteger(json, QStringLiteral("agentId"), record),
            optionalInteger(json, QStringLiteral("clientId"), record),
            optionalText(json, QStringLiteral("name"), record),
            optionalDate(json, QStringLiteral("createdAt"), record)};
}

QJsonObject MessageReactor::toJson() const {
    return {{QStringLiteral("agentId"), integerOrNull(agentId)},
            {QStringLiteral("clientId"), integerOrNull(clientId)},
            {QStringLiteral("name"), textOrNull(name)},
            {QStringLiteral("createdAt"), dateOrNull(createdAt)}};
}

QString MessageReactor::toString() const {
    return TextForm::Builder("MessageReactor")
        .add("agentId", agentId)
        .add("clientId", clientId)
        .add("name", name)
        .add("createdAt", createdAt)
        .str();
}

MessageReactionData MessageReactionData::fromJson(const QJsonObject &json) {
    static constexpr const char *record = "MessageReactionData";
    MessageReactionData data;
    const std::optional<qint64> count = optionalInteger(json, QStringLiteral("count"), record);
    data.count = count.value_or(0);
    const QJsonArray reactors = optionalArray(json, QStringLiteral("reactors"), record).value_or(QJsonArray());
    for (const QJsonValue &reactor : reactors) {
        data.reactors.append(MessageReactor::fromJson(objectElement(reactor, QStringLiteral("reactors"), record)));
    }
    return data;
}

QJsonObject MessageReactionData::toJson() const {
    QJsonArray list;
    for (const MessageReactor &reactor : reactors) {
        list.append(reactor.toJson());
    }
    return {{QStringLiteral("count"), count}, {QStringLiteral("reactors"), list}};
}

QString MessageReactionData::toString() const {
    return TextForm::Builder("MessageReactionData").add("count", count).add("reactors", reactors).str();
}

QList<GetChatMessagesItemMention> readMentions(const QJsonArray &array, const QString &key, const char *record) {
    QList<GetChatMessagesItemMention> mentions;
    mentions.reserve(array.size());
    for (const QJsonValue &element : array) {
        mentions.append(GetChatMessagesItemMention::fromJson(objectElement(element, key, record)));
    }
    return mentions;
}
