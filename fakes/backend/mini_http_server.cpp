/*
 * A small HTTP/1.1 server on top of QTcpServer. MiniHttpServer wraps each accepted socket in an
 * HttpConnection, which buffers incoming bytes, parses one request at a time and passes it to the
 * handler through dispatch together with an HttpResponder. The responder carries the connection's
 * sequence number, so an answer is written only while that exact request is still awaited. Later
 * pipelined requests wait in the buffer until the answer has been written. Besides normal answers,
 * a connection can be dropped, given a truncated body, or sent a truncated answer ahead of its
 * next request, which simulates broken downloads.
 */
#include "mini_http_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

// Codes not listed fall back to the phrase "Status", so 418 gives the line "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The status line and headers of an answer whose body is `length` bytes.
QByteArray headOf(int status, const QByteArray &contentType, qsizetype length, bool close) {
    // Content-Length is the full length even when fewer body bytes follow, which is how a
    // truncated answer is announced; Content-Type is written even when empty, unlike in respond.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    return head;
}

}  // namespace

// A linear scan in which the first match wins, so a repeated header yields its first value; an
// absent header gives an empty array, which callers read as absent (no Content-Length means an
// empty body).
QByteArray HttpRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// "/a?b=1" gives "/a"; a target without '?' is returned whole.
QByteArray HttpRequest::path() const {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

HttpResponder::HttpResponder(HttpConnection *connection, quint64 sequence)
    : connection_(connection), sequence_(sequence) {}

// Open only while the connection object exists and still awaits this responder's sequence; once
// answered, or once a newer request has been dispatched, a kept responder is closed.
bool HttpResponder::isOpen() const {
    return connection_ && connection_->isAwaiting(sequence_);
}

void HttpResponder::respond(int status, const QByteArray &contentType, const QByteArray &body,
                            const QList<QPair<QByteArray, QByteArray>> &extraHeaders) {
    // No isOpen check here: HttpConnection::respond itself rejects a stale sequence or a closed
    // socket, so late or repeated calls are ignored there.
    if (connection_) {
        connection_->respond(sequence_, status, contentType, body, extraHeaders);
    }
}

// Dropping ends the whole connection, including any requests still waiting in its buffer.
void HttpResponder::abort() {
    if (isOpen()) {
        connection_->drop();
    }
}

void HttpResponder::respondTruncated(int status, const QByteArray &contentType, const QByteArray &body,
                                     qsizetype sent) {
    if (isOpen()) {
        connection_->respondTruncated(sequence_, status, contentType, body, sent);
    }
}

MiniHttpServer::MiniHttpServer(Handler handler, QObject *parent) : QObject(parent), handler_(std::move(handler)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may cover several pending sockets, hence the loop; QPointer entries become
        // null once a connection deletes itself.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            connections_.append(new HttpConnection(socket, this));
        }
    });
}

MiniHttpServer::~MiniHttpServer() {
    closeAllConnections();
}

bool MiniHttpServer::listen(const QHostAddress &address, quint16 port) {
    return server_.listen(address, port);
}

quint16 MiniHttpServer::port() const {
    return server_.serverPort();
}

QHostAddress MiniHttpServer::address() const {
    return server_.serverAddress();
}

void MiniHttpServer::closeAllConnections() {
    // The list is copied and cleared before dropping, so the member is not iterated while
    // connections are torn down; entries already deleted are null and skipped.
    const auto connections = connections_;
    connections_.clear();
    for (const QPointer<HttpConnection> &connection : connections) {
        if (connection) {
            connection->drop();
        }
    }
}

int MiniHttpServer::answerAheadTruncated(int status, const QByteArray &contentType, const QByteArray &body,
                                         qsizetype sent) {
    // With a 1000-byte body and sent = 100, each receiver reads "Content-Length: 1000" and
    // "Connection: close" followed by 100 bytes; only idle connections get it, so it never
    // interleaves with an answer under way.
    const QByteArray answer = headOf(status, contentType, body.size(), true) + body.left(sent);
    int count = 0;
    for (const QPointer<HttpConnection> &connection : std::as_const(connections_)) {
        if (connection && connection->isIdle()) {
            connection->answerAhead(answer);
            ++count;
        }
    }
    return count;
}

void MiniHttpServer::dispatch(const HttpRequest &request, HttpResponder responder) {
    // Pruning here keeps the list from growing with connections that have closed and deleted
    // themselves.
    connections_.removeAll(nullptr);
    if (handler_) {
        handler_(request, std::move(responder));
    } else {
        // Without a handler every request gets a 404.
        responder.respond(404, "text/plain", "no handler");
    }
}

HttpConnection::HttpConnection(QTcpSocket *socket, MiniHttpServer *server)
    : QObject(server), socket_(socket), server_(server) {
    // Reparented so the socket is deleted with its connection; a disconnect schedules that
    // deletion.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that arrived before readyRead was connected are parsed on the next event-loop turn.
    if (socket_->bytesAvailable() > 0) {
        QTimer::singleShot(0, this, &HttpConnection::onReadyRead);
    }
}

void HttpConnection::onReadyRead() {
    buffer_ += socket_->readAll();
    // Pipelined requests from one read are taken one by one until one is dispatched and still
    // awaiting its answer; the rest stay in buffer_.
    while (!awaiting_ && parseNext()) {
    }
}

void HttpConnection::fail(int status, const QByteArray &reason) {
    awaiting_ = true;  // nothing more is read from this connection
    const QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                                "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(reason.size()) +
                                "\r\nConnection: close\r\n\r\n" + reason;
    // The sequence is not advanced, so no responder can match a failed connection.
    socket_->write(response);
    socket_->disconnectFromHost();
}

// Returns false only for malformed or oversized input; true with complete false means more bytes
// are needed. consumed is set only when complete. Example: "5\r\nhello\r\n0\r\n\r\n" gives the
// body "hello" and consumed = 15.
bool HttpConnection::decodeChunked(const QByteArray &data, qsizetype &consumed, QByteArray &body, bool &complete) {
    qsizetype pos = 0;
    complete = false;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            return true;  // need more
        }
        bool ok = false;
        // Chunk extensions after ';' are ignored; the size is hex, so "1a" means 26 bytes.
        const QByteArray sizeText = data.mid(pos, lineEnd - pos).split(';').first().trimmed();
        const qint64 size = sizeText.toLongLong(&ok, 16);
        // The limit applies to the running total, so many small chunks cannot get past
        // maxBodyBytes either.
        if (!ok || size < 0 || body.size() + size > MiniHttpServer::maxBodyBytes) {
            return false;
        }
        if (size == 0) {
            // Searching from the zero-size line's own CRLF finds either the blank line right away
            // or the end of any trailers, which are skipped, not kept.
            const qsizetype end = data.indexOf("\r\n\r\n", lineEnd);
            if (end < 0) {
                return true;  // trailers not complete yet
            }
            consumed = end + 4;
            complete = true;
            return true;
        }
        // Needs the size line's CRLF, the data and the CRLF after it; that last CRLF is skipped
        // without being checked.
        if (data.size() < lineEnd + 2 + size + 2) {
            return true;
        }
        body += data.mid(lineEnd + 2, size);
        pos = lineEnd + 2 + size + 2;
    }
}

bool HttpConnection::parseNext() {
    // The header is parsed again from buffer_ on every call; nothing leaves buffer_ until a whole
    // request is there.
    const qsizetype headerEnd = buffer_.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (buffer_.size() > MiniHttpServer::maxHeaderBytes) {
            fail(431, "header too large");
        }
        return false;
    }
    // Lines split on '\n' and trimmed, so bare-LF header lines pass, though "\r\n\r\n" must still
    // end the header.
    const QList<QByteArray> lines = buffer_.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // "GET /x HTTP/1.1" splits into exactly three fields; extra spaces add fields and fail.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        fail(400, "bad request line");
        return false;
    }
    HttpRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(400, "bad header line");
            return false;
        }
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    const QByteArray rest = buffer_.mid(headerEnd + 4);
    qsizetype consumed = 0;
    // A chunked encoding takes precedence over any Content-Length.
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        bool complete = false;
        if (!decodeChunked(rest, consumed, request.body, complete)) {
            fail(400, "bad chunked body");
            return false;
        }
        if (!complete) {
            return false;
        }
    } else {
        const QByteArray lengthText = request.header("Content-Length");
        bool ok = true;
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0) {
            fail(400, "bad content length");
            return false;
        }
        if (length > MiniHttpServer::maxBodyBytes) {
            fail(413, "body too large");
            return false;
        }
        if (rest.size() < length) {
            // Sent only while no body byte has arrived; otherwise the request simply waits for
            // more data.
            if (request.header("Expect").toLower() == "100-continue" && rest.isEmpty()) {
                socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return false;
        }
        request.body = rest.left(length);
        consumed = length;
    }
    // Bytes after this request stay for the next parse.
    buffer_ = rest.mid(consumed);

    const QByteArray connectionHeader = request.header("Connection").toLower();
    // HTTP/1.1 stays open unless "close" is sent; HTTP/1.0 closes unless "keep-alive" is sent (the
    // header is lowercased, so "Keep-Alive" counts).
    closeAfter_ = connectionHeader.contains("close") ||
                  (requestLine[2] == "HTTP/1.0" && !connectionHeader.contains("keep-alive"));
    // Set before dispatch because the handler may respond synchronously, and respond requires
    // isAwaiting.
    awaiting_ = true;
    // Such a request is never dispatched and sequence_ is not advanced, so no responder can answer
    // it; awaiting_ stays true and stops further parsing.
    if (answeredAhead_) {
        // Its answer went out before it. The close follows once the client has had a moment
        // to take that answer in: a close already there would meet Qt's read of a small body
        // (it reads as far as the length announced), which then reports it. The whole request
        // is read by then, so the close is an end of stream, not a reset.
        QTimer::singleShot(std::chrono::milliseconds(50), this, [this] { socket_->disconnectFromHost(); });
        return false;
    }
    headOnly_ = request.method == "HEAD";
    // A new sequence makes responders of earlier requests stale.
    ++sequence_;
    server_->dispatch(request, HttpResponder(this, sequence_));
    // If the handler already answered synchronously, awaiting_ is false again and the caller's
    // loop goes straight to the next buffered request.
    return true;
}

bool HttpConnection::isIdle() const {
    // All four checks ensure that an answer written ahead cannot land in the middle of another
    // answer or after request bytes already read.
    return !awaiting_ && !answeredAhead_ && buffer_.isEmpty() && socket_->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::answerAhead(const QByteArray &answer) {
    answeredAhead_ = true;
    socket_->write(answer);
    socket_->flush();  // on its way now, not at the next turn of the event loop
}

void HttpConnection::respond(quint64 sequence, int status, const QByteArray &contentType, const QByteArray &body,
                             const QList<QPair<QByteArray, QByteArray>> &extraHeaders) {
    // Stale sequences and closed sockets are ignored silently.
    if (!isAwaiting(sequence) || socket_->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // Omitted when empty, which suits a 204.
    if (!contentType.isEmpty()) {
        head += "Content-Type: " + contentType + "\r\n";
    }
    for (const auto &[name, value] : extraHeaders) {
        head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += closeAfter_ ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // A HEAD answer carries the headers a GET would, with the GET's length, and no body.
    socket_->write(headOnly_ ? head : head + body);
    // The sequence is left unchanged, so a second respond through the same responder fails
    // isAwaiting.
    awaiting_ = false;
    if (closeAfter_) {
        socket_->disconnectFromHost();
        return;
    }
    if (!buffer_.isEmpty()) {
        // Deferred to the next turn because respond may run inside the handler called from
        // parseNext, and parsing here would nest inside that call.
        QTimer::singleShot(0, this, [this] {
            while (!awaiting_ && parseNext()) {
            }
        });
    }
}

void HttpConnection::respondTruncated(quint64 sequence, int status, const QByteArray &contentType,
                                      const QByteArray &body, qsizetype sent) {
    if (!isAwaiting(sequence) || socket_->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const QByteArray head = headOf(status, contentType, body.size(), true);
    // The Content-Length announces the whole body; with sent = 0 only the headers go out before
    // the close.
    socket_->write(headOnly_ ? head : head + body.left(sent));
    awaiting_ = false;
    socket_->disconnectFromHost();  // after the bytes written so far
}

void HttpConnection::drop() {
    // awaiting_ stops parsing, and a later respond returns because the socket is no longer
    // connected; deleteLater is used because drop may be called from this object's own slots or
    // the handler.
    awaiting_ = true;
    socket_->abort();
    deleteLater();
}
