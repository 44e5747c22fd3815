#include "data/api/auth_repository.h"

#include <QJsonDocument>

#include "data/api/api_envelope.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"

// Accounts, devices and configuration. Conversations and real-time access live in
// auth_repository_chat.cpp; calls and remote control in auth_repository_calls.cpp.

namespace {

QJsonValue optionalText(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

}  // namespace

AuthRepository::AuthRepository(DioClient &dioClient, LoggerRepository &logger) : dio_(dioClient), logger_(logger) {}

QCoro::Task<QJsonValue> AuthRepository::postForData(QString path, JsonBody body) {
    const ApiResponse reply = co_await dio_.post(path, std::move(body));
    co_return ApiEnvelope::data(reply);
}

QCoro::Task<QJsonValue> AuthRepository::postFormForData(QString path, MultipartForm form) {
    const ApiResponse reply = co_await dio_.postMultipart(path, std::move(form));
    co_return ApiEnvelope::data(reply);
}

QCoro::Task<QJsonValue> AuthRepository::getForData(QString path) {
    const ApiResponse reply = co_await dio_.get(path);
    co_return ApiEnvelope::data(reply);
}

QCoro::Task<QJsonValue> AuthRepository::wholeBody(QCoro::Task<ApiResponse> reply) {
    const ApiResponse response = co_await std::move(reply);
    co_return response.data;
}

QCoro::Task<void> AuthRepository::discardReply(QCoro::Task<ApiResponse> reply) {
    co_await std::move(reply);
}

QCoro::Task<void> AuthRepository::ignoreFailure(QCoro::Task<ApiResponse> reply) {
    try {
        co_await std::move(reply);
    } catch (...) {
        // Best effort by design: these calls never fail their caller.
    }
}

QCoro::Task<void> AuthRepository::logReply(QCoro::Task<ApiResponse> reply, QString what) {
    const ApiResponse response = co_await std::move(reply);
    const QJsonValue masked = maskSecrets(response.data);
    const QString body = masked.isObject()
                             ? QString::fromUtf8(QJsonDocument(masked.toObject()).toJson(QJsonDocument::Compact))
                             : masked.toVariant().toString();
    logger_.debug(what + body);
}

QCoro::Task<QJsonObject> AuthRepository::login(QString username, QString password) {
    return read<QJsonObject>(postForData(QStringLiteral("/login"), {{QStringLiteral("username"), username},
                                                                    {QStringLiteral("password"), password}}),
                             [](const QJsonValue &data) { return ApiEnvelope::object(data, "the sign-in reply"); });
}

QCoro::Task<QJsonValue> AuthRepository::registerAccount(QString activationCode, QString password) {
    return postForData(QStringLiteral("/register"),
                       {{QStringLiteral("password"), password}, {QStringLiteral("activationCode"), activationCode}});
}

QCoro::Task<QJsonValue> AuthRepository::verifyCode(qint64 code) {
    return postForData(QStringLiteral("/verifyCode"),
                       {{QStringLiteral("type"), QStringLiteral("email")}, {QStringLiteral("code"), code}});
}

QCoro::Task<QJsonValue> AuthRepository::requestVerificationCode() {
    return postForData(QStringLiteral("/requestVerificationCode"), {{QStringLiteral("type"), QStringLiteral("email")}});
}

QCoro::Task<QJsonValue> AuthRepository::requestPasswordReset(QString email) {
    return postForData(QStringLiteral("/requestPasswordReset"), {{QStringLiteral("email"), email}});
}

QCoro::Task<QJsonValue> AuthRepository::resetPassword(QString email, QString newPassword, QString passwordResetCode) {
    return postForData(QStringLiteral("/resetPassword"), {{QStringLiteral("email"), email},
                                                          {QStringLiteral("passwordResetCode"), passwordResetCode},
                                                          {QStringLiteral("newPassword"), newPassword}});
}

QCoro::Task<QJsonObject> AuthRepository::getClient() {
    return read<QJsonObject>(getForData(QStringLiteral("/getClient")), [this](const QJsonValue &data) {
        const QJsonObject client = ApiEnvelope::object(data, "the client");
        logger_.debug(QStringLiteral("getClient data: ") +
                      QString::fromUtf8(QJsonDocument(maskSecrets(client).toObject()).toJson(QJsonDocument::Compact)));
        return client;
    });
}

QCoro::Task<QJsonValue> AuthRepository::deleteAccount() {
    return wholeBody(dio_.get(QStringLiteral("/deleteAccount")));
}

QCoro::Task<QJsonValue> AuthRepository::updateClientProfilePicture(QByteArray jpegBytes) {
    MultipartForm form;
    form.files.append(MultipartFile{QStringLiteral("profilePicture"), std::nullopt, QStringLiteral("image/jpeg"),
                                    std::move(jpegBytes), QString()});
    return postFormForData(QStringLiteral("/updateClientProfilePicture"), std::move(form));
}

QCoro::Task<QJsonValue> AuthRepository::updateClientLanguageCountry(std::optional<QString> country,
                                                                    std::optional<QString> language) {
    return postForData(
        QStringLiteral("/updateClientLanguageCountry"),
        {{QStringLiteral("language"), optionalText(language)}, {QStringLiteral("country"), optionalText(country)}});
}

QCoro::Task<std::optional<QJsonObject>> AuthRepository::getClientGeoInfo() {
    return read<std::optional<QJsonObject>>(
        getForData(QStringLiteral("/getClientGeoInfo")),
        [](const QJsonValue &data) { return ApiEnvelope::objectOrNull(data, "the geo record"); });
}

QCoro::Task<QJsonValue> AuthRepository::updateDevice(QString deviceId, QJsonObject info) {
    return postForData(QStringLiteral("/updateDevice"),
                       {{QStringLiteral("deviceId"), deviceId}, {QStringLiteral("info"), info}});
}

QCoro::Task<QList<QJsonObject>> AuthRepository::getPushMessageTokens() {
    return read<QList<QJsonObject>>(getForData(QStringLiteral("/getPushMessageTokens")), [](const QJsonValue &data) {
        return ApiEnvelope::objectList(data, "the reachability token list");
    });
}

QCoro::Task<QList<QJsonObject>> AuthRepository::setPushMessageTokens(QList<QJsonObject> tokens,
                                                                     std::optional<QStringList> removeTokens) {
    QJsonArray sent;
    for (const QJsonObject &token : tokens) {
        sent.append(ApiEnvelope::withoutNulls(token));
    }
    JsonBody body{{QStringLiteral("pushMessageTokens"), sent}};
    if (removeTokens && !removeTokens->isEmpty()) {
        body.add(QStringLiteral("removeTokens"), QJsonArray::fromStringList(*removeTokens));
    }
    return read<QList<QJsonObject>>(
        postForData(QStringLiteral("/setPushMessageTokens"), std::move(body)),
        [](const QJsonValue &data) { return ApiEnvelope::objectList(data, "the reachability token list"); });
}

void AuthRepository::updateBaseUrl(const std::optional<QString> &url) {
    dio_.updateBaseUrl(url);
}
