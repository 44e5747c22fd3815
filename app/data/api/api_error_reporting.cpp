#include "data/api/api_error_reporting.h"

#include "data/api/api_exceptions.h"

namespace {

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
    if (api == nullptr) {
        return false;
    }
    return dynamic_cast<const RequestTimeoutException *>(api) != nullptr ||
           dynamic_cast<const NetworkException *>(api) != nullptr || isTimeoutApiException(*api) ||
           isNetworkDioException(*api);
}
