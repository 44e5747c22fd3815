#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

#include "data/api/api_exceptions.h"
#include "data/api/api_request.h"

class QNetworkAccessManager;
class QNetworkReply;

// Sends one prepared request and decodes the reply. A status outside 200-299, a
// transport failure or an undecodable JSON body fails with a raw ApiException
// (no mapping: that is the client's error interceptor's job).
namespace HttpTransport {

struct Settings {
    std::chrono::milliseconds timeout{45000};  // no progress for this long: time-out
    bool allowHttp2 = true;                    // HTTP/2 when offered, HTTP/1.1 otherwise
};

QCoro::Task<ApiResponse> perform(QNetworkAccessManager &manager, ApiRequest request, Settings settings);

// Builds the decoded response, or throws the raw failure, for a finished reply.
ApiResponse finish(const ApiRequest &request, QNetworkReply &reply, std::chrono::milliseconds timeout);

}  // namespace HttpTransport
