#pragma once

#include <QString>

class QNetworkReply;
class QNetworkRequest;

// Whether the body of an HTTP reply arrived whole, for every download that keeps or uses one.
//
// Qt does not always report a connection closed before the announced length as an error. When
// the answer is already there as the request goes out (a fast server, a busy client), Qt reads
// it while it still counts the request as waiting for its answer, and a close it meets then ends
// the reply as a complete one. So what arrived is compared with what the server announced.
//
// A body without a length ends either with its last chunk, which only Qt sees (and misses in
// the same timing), or with the connection, where a close is the end.
namespace ReceivedBody {

// Asks for the body as it is stored, without a content coding. A coding that Qt decodes by
// itself drops the Content-Length (it counts the encoded bytes), and a cut compressed stream
// decodes without an error: nothing would be left to check.
void requestUnencoded(QNetworkRequest &request);

// Why the body of a finished reply, of which the caller read `received` bytes, is not the
// whole body; empty when it is, or when the answer has none (HEAD, 1xx, 204, 304). For a
// request prepared with requestUnencoded.
QString whyIncomplete(const QNetworkReply &reply, qint64 received);

}  // namespace ReceivedBody
