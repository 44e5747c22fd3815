#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "data/api/api_exceptions.h"
#include "data/api/api_request.h"
#include "models/call_status/call_status.h"

class DioClient;
class LoggerRepository;

// The facade over every endpoint of the backend REST API. Each method builds one
// request, sends it through the HTTP client, unwraps the reply envelope and hands back
// the payload. Records whose readers belong to their own modules (the sign-in reply, the
// client profile, conversations, messages, presence, call status, reachability tokens)
// are handed back as their JSON objects, already checked to be objects.
// Errors are not caught unless a method says so.
class AuthRepository {
public:
    AuthRepository(DioClient &dioClient, LoggerRepository &logger);

    DioClient &dioClient() const { return dio_; }

    // Accounts
    QCoro::Task<QJsonObject> login(QString username, QString password);  // the sign-in reply
    QCoro::Task<QJsonValue> registerAccount(QString activationCode, QString password);
    QCoro::Task<QJsonValue> verifyCode(qint64 code);
    QCoro::Task<QJsonValue> requestVerificationCode();
    QCoro::Task<QJsonValue> requestPasswordReset(QString email);
    QCoro::Task<QJsonValue> resetPassword(QString email, QString newPassword, QString passwordResetCode);
    QCoro::Task<QJsonObject> getClient();     // the client profile
    QCoro::Task<QJsonValue> deleteAccount();  // the whole reply body, not unwrapped
    QCoro::Task<QJsonValue> updateClientProfilePicture(QByteArray jpegBytes);
    QCoro::Task<QJsonValue> updateClientLanguageCountry(std::optional<QString> country,
                                                        std::optional<QString> language);
    QCoro::Task<std::optional<QJsonObject>> getClientGeoInfo();

    // Devices and reachability tokens
    QCoro::Task<QJsonValue> updateDevice(QString deviceId, QJsonObject info);
    QCoro::Task<QList<QJsonObject>> getPushMessageTokens();
    QCoro::Task<QList<QJsonObject>> setPushMessageTokens(QList<QJsonObject> tokens,
                                                         std::optional<QStringList> removeTokens = std::nullopt);

    // Conversations and messages
    QCoro::Task<QList<QJsonObject>> getChats(int offset);
    QCoro::Task<QJsonObject> getChatInfo(qint64 conversationId);
    QCoro::Task<QList<QJsonObject>> getChatMessages(qint64 conversationId, int offset);
    QCoro::Task<QJsonValue> markMessagesAsRead(qint64 conversationId);
    // Each file goes out as a "files[]" part with its own name and content type.
    QCoro::Task<QJsonValue> sendChatMessage(std::optional<QString> caption, QString content, qint64 conversationId,
                                            QList<MultipartFile> files, std::optional<qint64> replyToMessageId,
                                            QString tempId);
    QCoro::Task<QJsonValue> editChatMessage(std::optional<QString> caption, QString content, qint64 messageId);
    QCoro::Task<std::optional<QJsonObject>> deleteChatMessage(qint64 messageId);
    QCoro::Task<std::optional<QJsonObject>> reactOnClientChatMessage(qint64 messageId, QString emoji);
    QCoro::Task<QJsonArray> forwardChatMessage(qint64 messageId, QList<qint64> targetConversationIds);
    QCoro::Task<QList<QJsonObject>> searchConversationMessages(qint64 conversationId, QString searchText);
    QCoro::Task<QJsonValue> notifyClientTyping(qint64 conversationId, bool isTyping);
    QCoro::Task<std::optional<QJsonObject>> muteConversation(qint64 conversationId);
    QCoro::Task<std::optional<QJsonObject>> pinConversation(qint64 conversationId);

    // Real-time service access
    QCoro::Task<std::optional<QString>> getChatServiceHost();
    QCoro::Task<QString> getChatConnectToken();
    QCoro::Task<QString> getChatSubscriptionToken(QString channel);
    QCoro::Task<QMap<QString, QString>> getChatSubscriptionTokenMap(QStringList channels);
    QCoro::Task<QMap<QString, QJsonObject>> getPresenceInfo(QString channel);
    QCoro::Task<QMap<QString, QJsonObject>> getPresenceInfoMap(QStringList channels);

    // Calls
    QCoro::Task<QJsonValue> acceptCall(QString callId, QString deviceId);
    QCoro::Task<QJsonValue> endCall(QString callId, QString deviceId);
    QCoro::Task<QJsonObject> getCallStatus(QString callId);
    QCoro::Task<void> updateCallStatus(QString callId, CallStatus status);
    QCoro::Task<void> acknowledgeCallPush(QString callId, QString pushAckState);  // never fails

    // Remote control
    QCoro::Task<void> signalClientReadyForRemoteControl(QString callId);  // never fails
    QCoro::Task<void> remoteControlAccessGranted(QString callId);
    QCoro::Task<void> remoteControlEnded(QString callId, QString reason);
    QCoro::Task<void> rejectRemoteControl(QString callId, std::optional<QString> reason = std::nullopt);

    // Configuration
    void updateBaseUrl(const std::optional<QString> &url);

private:
    // The public methods only build their requests (GCC 12 cannot compile braced lists of
    // literals inside coroutines); these coroutines send them and unwrap the replies.
    template <typename T>
    using Reader = std::function<T(const QJsonValue &data)>;

    QCoro::Task<QJsonValue> postForData(QString path, JsonBody body);
    QCoro::Task<QJsonValue> postFormForData(QString path, MultipartForm form);
    QCoro::Task<QJsonValue> getForData(QString path);
    template <typename T>
    static QCoro::Task<T> read(QCoro::Task<QJsonValue> data, Reader<T> reader) {
        co_return reader(co_await std::move(data));
    }
    static QCoro::Task<QJsonValue> wholeBody(QCoro::Task<ApiResponse> reply);
    static QCoro::Task<void> discardReply(QCoro::Task<ApiResponse> reply);
    static QCoro::Task<void> ignoreFailure(QCoro::Task<ApiResponse> reply);
    QCoro::Task<void> logReply(QCoro::Task<ApiResponse> reply, QString what);

    DioClient &dio_;
    LoggerRepository &logger_;
};
