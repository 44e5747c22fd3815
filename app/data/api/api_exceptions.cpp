#include "data/api/api_exceptions.h"

#include <QSet>

QString apiErrorKindName(ApiErrorKind kind) {
    switch (kind) {
        case ApiErrorKind::connectionTimeout:
            return QStringLiteral("connectionTimeout");
        case ApiErrorKind::sendTimeout:
            return QStringLiteral("sendTimeout");
        case ApiErrorKind::receiveTimeout:
            return QStringLiteral("receiveTimeout");
        case ApiErrorKind::badCertificate:
            return QStringLiteral("badCertificate");
        case ApiErrorKind::badResponse:
            return QStringLiteral("badResponse");
        case ApiErrorKind::cancel:
            return QStringLiteral("cancel");
        case ApiErrorKind::connectionError:
            return QStringLiteral("connectionError");
        case ApiErrorKind::unknown:
            return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

bool isTimeoutKind(ApiErrorKind kind) {
    return kind == ApiErrorKind::connectionTimeout || kind == ApiErrorKind::sendTimeout ||
           kind == ApiErrorKind::receiveTimeout;
}

ApiException::ApiException(ApiRequest request, std::optional<ApiResponse> response, ApiErrorKind kind,
                           std::exception_ptr cause, std::optional<QString> message)
    : request_(std::move(request)),
      response_(std::move(response)),
      kind_(kind),
      cause_(std::move(cause)),
      message_(std::move(message)) {
    what_ = (message_ ? *message_ : apiErrorKindName(kind_)).toUtf8();
}

QString ApiException::describe() const {
    QString text = QString::fromLatin1(typeName()) + QStringLiteral(" [") + apiErrorKindName(kind_) +
                   QStringLiteral("] ") + QString::fromUtf8(request_.method) + QLatin1Char(' ') + request_.path;
    if (response_) {
        text += QStringLiteral(" (status ") + QString::number(response_->statusCode) + QLatin1Char(')');
    }
    if (message_) {
        text += QStringLiteral(": ") + *message_;
    } else if (const std::exception *inner = exceptionObject(cause_)) {
        text += QStringLiteral(": ") + QString::fromUtf8(inner->what());
    }
    return text;
}

RequestTimeoutException::RequestTimeoutException(ApiRequest request, std::exception_ptr cause,
                                                 std::optional<QString> message)
    : ApiException(std::move(request), std::nullopt, ApiErrorKind::connectionTimeout, std::move(cause),
                   message ? std::move(message) : QStringLiteral("Request timed out")) {}

NetworkException::NetworkException(ApiRequest request, std::optional<QString> message, std::exception_ptr originalError)
    : ApiException(std::move(request), std::nullopt, ApiErrorKind::connectionError, std::move(originalError),
                   message ? std::move(message) : QStringLiteral("Network connection unavailable")) {}

NetworkRefreshException::NetworkRefreshException(ApiRequest request, std::optional<QString> message,
                                                 std::exception_ptr originalError)
    : ApiException(std::move(request), std::nullopt, ApiErrorKind::unknown, std::move(originalError),
                   message ? std::move(message) : QStringLiteral("Network error during token refresh")) {}

RefreshTokenExpiredException::RefreshTokenExpiredException(ApiRequest request, std::optional<ApiResponse> response,
                                                           std::optional<QString> message)
    : ApiException(std::move(request), std::move(response), ApiErrorKind::unknown, nullptr,
                   message ? std::move(message) : QStringLiteral("Refresh token expired")) {}

const std::exception *exceptionObject(const std::exception_ptr &error) {
    if (!error) {
        return nullptr;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // The object lives as long as the exception_ptr that holds it.
        return &e;
    } catch (...) {
        return nullptr;
    }
}

const ApiException *asApiException(const std::exception_ptr &error) {
    return dynamic_cast<const ApiException *>(exceptionObject(error));
}

QString describeError(const std::exception_ptr &error) {
    if (const ApiException *api = asApiException(error)) {
        return api->describe();
    }
    if (const std::exception *e = exceptionObject(error)) {
        return QString::fromUtf8(e->what());
    }
    return error ? QStringLiteral("unknown error") : QStringLiteral("no error");
}

QString errorMessage(const std::exception_ptr &error) {
    if (const std::exception *e = exceptionObject(error)) {
        return QString::fromUtf8(e->what());
    }
    return describeError(error);
}

bool isCancelledApiError(const std::exception_ptr &error) {
    const ApiException *api = asApiException(error);
    return api != nullptr && api->kind() == ApiErrorKind::cancel;
}

bool isTimeoutApiException(const ApiException &error) {
    return isTimeoutKind(error.kind()) ||
           dynamic_cast<const TransportTimeoutError *>(exceptionObject(error.cause())) != nullptr;
}

namespace {

// Follows the causes of nested error records down to the first object that is not
// one (or has no cause); a cycle stops the walk.
const std::exception *rootCause(const ApiException &error) {
    QSet<const void *> visited;
    const std::exception *current = &error;
    while (const auto *record = dynamic_cast<const ApiException *>(current)) {
        if (visited.contains(record) || !record->cause()) {
            break;
        }
        visited.insert(record);
        const std::exception *next = exceptionObject(record->cause());
        if (next == nullptr) {
            break;
        }
        current = next;
    }
    return current;
}

}  // namespace

bool isNetworkDioException(const ApiException &error) {
    if (error.response()) {
        return false;
    }
    if (isTimeoutApiException(error)) {
        return false;
    }
    if (error.kind() == ApiErrorKind::connectionError) {
        return true;
    }
    if (dynamic_cast<const TransportIoError *>(rootCause(error)) != nullptr) {
        return true;
    }
    return error.kind() == ApiErrorKind::unknown;
}
