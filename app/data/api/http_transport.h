#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

#include "data/api/api_exceptions.h"
#include "data/api/api_request.h"

class QNetworkAccessManager;
class QNetworkReply;

// Sends one prepared request and decodes the reply. A status outside 200-299, a
// transport failure, a reply body that is too large, arrives too slowly, does not
// decompress or is undecodable JSON fails with a raw ApiException (no mapping: that is
// the client's error interceptor's job).
namespace HttpTransport {

// Far above any reply of the API (a page of messages is a few hundred KiB); what is
// larger is not read.
inline constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

struct Settings {
    // No progress for this long while connecting or sending, and the longest the whole
    // reply may take to arrive once the request is sent: time-out.
    std::chrono::milliseconds timeout{45000};
    bool allowHttp2 = true;  // HTTP/2 when offered, HTTP/1.1 otherwise
    qint64 maxReplyBytes = kMaxReplyBytes;
};

// Why the client stopped a reply itself.
enum class StopReason { none, tooLarge, receiveDeadline, cancelled };

// A request whose reply is cancelled, or whose reply goes away with its manager before it
// finishes, fails with an ApiException of kind ApiErrorKind::cancel: every awaiter resumes.
QCoro::Task<ApiResponse> perform(QNetworkAccessManager &manager, ApiRequest request, Settings settings);

// Cancels every request still out on the manager; their performs fail as cancelled.
// For owners that close (sign-out, teardown): no coroutine is left waiting on a reply.
void cancelPending(QNetworkAccessManager &manager);

// Builds the decoded response, or throws the raw failure, for a finished reply.
ApiResponse finish(const ApiRequest &request, QNetworkReply &reply, const Settings &settings,
                   StopReason stopped = StopReason::none);

}  // namespace HttpTransport
