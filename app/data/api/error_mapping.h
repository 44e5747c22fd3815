#pragma once

#include <QString>

#include <exception>
#include <optional>

#include "data/api/api_exceptions.h"

// The "message" member of a failure body, as text; absent when the body is not an
// object or has no such member (a JSON null counts as absent).
std::optional<QString> serverMessageOf(const std::optional<ApiResponse> &response);

// True for the texts by which the backend says an access token has expired.
bool isExpiredTokenMessage(const QString &message);

// What the error interceptor decided for one failure of the main client.
struct ErrorDecision {
    enum class Action {
        reject,   // fail the call with `error`
        refresh,  // the access token expired: refresh once and retry
    };
    Action action = Action::reject;
    std::exception_ptr error;  // the mapped exception (or the original one, passed on)
};

// The interceptor's rules in their order: time-out, network, 403 with a text body,
// missing token, expired token, then 400/401/403/404/500; anything else passes on.
ErrorDecision mapApiError(const ApiException &error, const std::exception_ptr &original);
