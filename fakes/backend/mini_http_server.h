#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// One parsed HTTP/1.1 request.
struct HttpRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;  // case-insensitive; first match
    QByteArray path() const;                          // target without the query
};

class HttpConnection;

// Answers one request, now or later. A responder whose connection has gone does nothing.
class HttpResponder {
public:
    HttpResponder() = default;
    HttpResponder(HttpConnection *connection, quint64 sequence);

    bool isOpen() const;
    void respond(int status, const QByteArray &contentType, const QByteArray &body,
                 const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});
    // Drops the connection without an answer.
    void abort();
    // Announces the whole body's length but sends only its first `sent` bytes, then
    // closes the connection: a download cut short.
    void respondTruncated(int status, const QByteArray &contentType, const QByteArray &body, qsizetype sent);

private:
    QPointer<HttpConnection> connection_;
    quint64 sequence_ = 0;
};

// A small HTTP/1.1 server for tests and local tools: keep-alive, Content-Length and
// chunked bodies, one request at a time per connection, and answers that may come
// later (or never, for a stalled reply).
class MiniHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HttpRequest &request, HttpResponder responder)>;

    explicit MiniHttpServer(Handler handler, QObject *parent = nullptr);
    ~MiniHttpServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QHostAddress address() const;
    void closeAllConnections();
    // Writes an answer that announces the whole body's length but carries only its first
    // `sent` bytes on every kept-alive connection that waits for its next request, before that
    // request is sent; each of them closes shortly after the request has arrived. Returns how
    // many connections got it.
    int answerAheadTruncated(int status, const QByteArray &contentType, const QByteArray &body, qsizetype sent);

    static constexpr qsizetype maxHeaderBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;

private:
    friend class HttpConnection;
    void dispatch(const HttpRequest &request, HttpResponder responder);

    Handler handler_;
    QTcpServer server_;
    QList<QPointer<HttpConnection>> connections_;
};

// One client connection: parses requests in order and writes their answers.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, MiniHttpServer *server);

    void respond(quint64 sequence, int status, const QByteArray &contentType, const QByteArray &body,
                 const QList<QPair<QByteArray, QByteArray>> &extraHeaders);
    void drop();
    void respondTruncated(quint64 sequence, int status, const QByteArray &contentType, const QByteArray &body,
                          qsizetype sent);
    bool isAwaiting(quint64 sequence) const { return awaiting_ && sequence == sequence_; }
    // Kept alive with no request under way or waiting.
    bool isIdle() const;
    // Writes the answer to the next request now; the connection ends when that request comes.
    void answerAhead(const QByteArray &answer);

private:
    void onReadyRead();
    bool parseNext();  // true when a whole request was taken from the buffer
    void fail(int status, const QByteArray &reason);
    static bool decodeChunked(const QByteArray &data, qsizetype &consumed, QByteArray &body, bool &complete);

    QTcpSocket *socket_;
    MiniHttpServer *server_;
    QByteArray buffer_;
    bool awaiting_ = false;  // a request is being answered; later ones wait in the buffer
    bool closeAfter_ = false;
    bool headOnly_ = false;       // the request being answered is a HEAD
    bool answeredAhead_ = false;  // the next request's answer has gone out already
    quint64 sequence_ = 0;
};
