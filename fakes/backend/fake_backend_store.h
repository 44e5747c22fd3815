#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The fake backend's in-memory data: plain records that tests and the simulator seed
// and inspect directly, and that each endpoint reads and changes.

struct FakePushToken {
    QString token;
    QString type;
    bool isPushKit = false;
    std::optional<QString> deviceId;

    QJsonObject toJson() const;
    static std::optional<FakePushToken> fromJson(const QJsonObject &json);
};

struct FakeClient {
    qint64 id = 0;
    QString name;
    QString email;
    QString password;  // empty until registration sets it
    bool isEmailVerified = false;
    bool isDeveloper = false;
    QString activationCode;  // accepted once by "/register"
    QString verificationCode = QStringLiteral("123456");
    QString passwordResetCode;  // set by "/requestPasswordReset"
    std::optional<QJsonObject> profilePicture;
    QDateTime createdAt;
    std::optional<QString> language;
    std::optional<QString> country;
    QString geoCountry = QStringLiteral("N.A");
    QMap<QString, QJsonObject> devices;  // deviceId -> description
    QList<FakePushToken> pushTokens;
    bool deleted = false;

    QJsonObject toJson() const;  // the "/getClient" record
};

struct FakeAgent {
    qint64 id = 0;
    QString name;
};

struct FakeReactor {
    std::optional<qint64> agentId;
    std::optional<qint64> clientId;
    QString name;
    QDateTime createdAt;
};

struct FakeMessage {
    qint64 id = 0;
    qint64 conversationId = 0;
    std::optional<qint64> senderClientId;
    std::optional<qint64> senderAgentId;
    QString senderName;
    QString content;
    std::optional<QString> caption;
    QString messageType = QStringLiteral("text");
    std::optional<qint64> replyToMessageId;
    QString tempId;
    QJsonArray media;
    QDateTime createdAt;
    bool isEdited = false;
    QDateTime editedAt;
    bool isForwarded = false;
    std::optional<QString> forwardedFromName;
    QMap<QString, QList<FakeReactor>> reactions;  // emoji -> reactors
    QSet<qint64> readByClients;
    QSet<qint64> readByAgents;
};

struct FakeConversation {
    qint64 id = 0;
    QString name;
    bool isGroup = false;
    QList<qint64> clientIds;
    QList<qint64> agentIds;
    QDateTime createdAt;
    QSet<qint64> mutedBy;                 // client ids
    QSet<qint64> pinnedBy;                // client ids
    QMap<QString, QJsonObject> presence;  // channel presence entries by key
};

struct FakeCall {
    QString callId;
    qint64 conversationId = 0;
    qint64 clientId = 0;
    qint64 agentId = 0;
    QString status = QStringLiteral("Ringing");
    QDateTime startedAt;
    std::optional<QDateTime> acceptedAt;
    std::optional<QDateTime> endedAt;
    std::optional<QString> acceptedByDeviceId;
    QList<QJsonObject> remoteControlEvents;  // {"event": path, ...body}
    QStringList pushAcks;

    bool isFinal() const;
};

struct FakeStoredFile {
    QString name;
    QByteArray contentType;
    QByteArray bytes;
};

class FakeBackendStore {
public:
    QMap<qint64, FakeClient> clients;
    QMap<qint64, FakeAgent> agents;
    QMap<qint64, FakeConversation> conversations;
    QMap<qint64, FakeMessage> messages;  // by id; ids grow with time
    QMap<QString, FakeCall> calls;
    QMap<QString, FakeStoredFile> files;                 // by stored name
    std::optional<QString> chatServiceUrl;               // answer of "/getChatServiceHost"
    QJsonObject locales;                                 // "/getLocales": locale tag -> key -> text
    QHash<QString, qint64> realtimeConnectTokens;        // token -> client id
    QHash<QString, QString> realtimeSubscriptionTokens;  // token -> channel

    qint64 nextId() { return ++lastId_; }

    FakeClient *clientByEmail(const QString &email);
    QList<const FakeMessage *> messagesOf(qint64 conversationId) const;  // oldest first
    const FakeMessage *lastMessageOf(qint64 conversationId) const;
    int unreadCountFor(qint64 conversationId, qint64 clientId) const;

    QJsonObject messageJson(const FakeMessage &message) const;
    QJsonObject conversationJson(const FakeConversation &conversation, qint64 forClientId) const;
    QJsonObject callStatusJson(const FakeCall &call) const;
    QString agentName(qint64 agentId) const;

private:
    qint64 lastId_ = 1000;
};

QString fakeIsoTime(const QDateTime &time);  // UTC, with "Z"
