#include "data/api/error_mapping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

template <typename E, typename... Args>
ErrorDecision rejectWith(Args &&...args) {
    return {ErrorDecision::Action::reject, std::make_exception_ptr(E(std::forward<Args>(args)...))};
}

}  // namespace

std::optional<QString> serverMessageOf(const std::optional<ApiResponse> &response) {
    if (!response || !response->data.isObject()) {
        return std::nullopt;
    }
    const QJsonValue message = response->data.toObject().value(QStringLiteral("message"));
    if (message.isUndefined() || message.isNull()) {
        return std::nullopt;
    }
    if (message.isString()) {
        return message.toString();
    }
    if (message.isDouble()) {
        return message.toVariant().toString();
    }
    if (message.isBool()) {
        return message.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    const QJsonDocument doc = message.isArray() ? QJsonDocument(message.toArray()) : QJsonDocument(message.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

bool isExpiredTokenMessage(const QString &message) {
    static const QStringList markers = {QStringLiteral("client token invalid"), QStringLiteral("jwt expired"),
                                        QStringLiteral("invalid token"), QStringLiteral("token expired")};
    for (const QString &marker : markers) {
        if (message.contains(marker, Qt::CaseSensitive)) {
            return true;
        }
    }
    return false;
}

ErrorDecision mapApiError(const ApiException &error, const std::exception_ptr &original) {
    const std::optional<ApiResponse> &response = error.response();
    const int status = response ? response->statusCode : 0;
    const std::optional<QString> message = serverMessageOf(response);
    const ApiRequest &request = error.request();

    if (error.kind() == ApiErrorKind::cancel) {
        return {ErrorDecision::Action::reject, original};  // the client stopped it: nothing to map
    }
    if (isTimeoutApiException(error)) {
        return rejectWith<RequestTimeoutException>(request, error.cause(), error.message());
    }
    if (isNetworkDioException(error)) {
        return rejectWith<NetworkException>(request, error.message(), error.cause());
    }
    if (status == 403 && response->data.isString()) {
        return rejectWith<ForbiddenException>(request, response, ApiErrorKind::badResponse, response->data.toString());
    }
    if (message && message->contains(QStringLiteral("Token not found")) && (status == 400 || status == 401)) {
        return rejectWith<UnauthorizedException>(request, response, ApiErrorKind::badResponse,
                                                 QStringLiteral("Token not found"));
    }
    if (status == 401 && message && isExpiredTokenMessage(*message)) {
        return {ErrorDecision::Action::refresh, original};
    }
    switch (status) {
        case 400:
            return rejectWith<BadRequestException>(request, response, ApiErrorKind::badResponse,
                                                   message.value_or(QStringLiteral("Bad request")));
        case 401:
            return rejectWith<UnauthorizedException>(request, response, ApiErrorKind::badResponse,
                                                     message.value_or(QStringLiteral("normal Unauthorized access")));
        case 403:
            return rejectWith<ForbiddenException>(request, response, ApiErrorKind::badResponse,
                                                  message.value_or(QStringLiteral("Access forbidden")));
        case 404:
            return rejectWith<NotFoundException>(request, response, ApiErrorKind::badResponse,
                                                 message.value_or(QStringLiteral("Resource not found")));
        case 500:
            return rejectWith<ServerErrorException>(request, response, ApiErrorKind::unknown,
                                                    message.value_or(QStringLiteral("Server error")));
        default:
            return {ErrorDecision::Action::reject, original};
    }
}
