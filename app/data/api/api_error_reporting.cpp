#include "data/api/api_error_reporting.h"

#include <QNetworkReply>

#include "data/api/api_exceptions.h"

namespace {

// Nothing listens at the address: the network is fine, the service is not there.
bool isConnectionRefused(const ApiException &api) {
    if (!api.cause()) {
        return false;
    }
    try {
        std::rethrow_exception(api.cause());
    } catch (const TransportIoError &io) {
        return io.networkErrorCode() == QNetworkReply::ConnectionRefusedError;
    } catch (...) {
        return false;
    }
}

QString fallbackOrGeneric(const std::optional<QString> &fallback) {
    return fallback && !fallback->isEmpty() ? *fallback : ApiErrorText::generic;
}

}  // namespace

QString userMessageForApiError(const std::exception_ptr &error, const std::optional<QString> &fallback) {
    const ApiException *api = asApiException(error);
    if (api == nullptr) {
        return fallbackOrGeneric(fallback);
    }
    if (dynamic_cast<const RequestTimeoutException *>(api) != nullptr || isTimeoutApiException(*api)) {
        return ApiErrorText::timeout;
    }
    if (isConnectionRefused(*api)) {
        return ApiErrorText::serviceUnreachable;
    }
    if (dynamic_cast<const NetworkException *>(api) != nullptr || isNetworkDioException(*api)) {
        return ApiErrorText::noNetwork;
    }
    if (api->message() && !api->message()->isEmpty()) {
        return *api->message();
    }
    return fallbackOrGeneric(fallback);
}

bool isUserNotifiableTransportError(const std::exception_ptr &error) {
    const ApiException *api = asApiException(error);
    if (api == nullptr || api->kind() == ApiErrorKind::cancel) {
        return false;
    }
    return dynamic_cast<const RequestTimeoutException *>(api) != nullptr ||
           dynamic_cast<const NetworkException *>(api) != nullptr || isTimeoutApiException(*api) ||
           isNetworkDioException(*api);
}
