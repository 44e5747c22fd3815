#include "engine/method_types.h"

namespace engine {

MethodResponse MethodResponse::success(const QVariant &value) {
    MethodResponse response;
    response.kind = Kind::success;
    response.value = value;
    return response;
}

MethodResponse MethodResponse::error(const QString &code, const QString &message, const QVariant &details) {
    MethodResponse response;
    response.kind = Kind::error;
    response.errorCode = code;
    response.errorMessage = message;
    response.errorDetails = details;
    return response;
}

MethodResponse MethodResponse::notImplemented() {
    return MethodResponse{};
}

}  // namespace engine
