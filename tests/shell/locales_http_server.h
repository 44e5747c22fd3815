#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <chrono>

#include "mini_http_server.h"

// The test HTTP server on 127.0.0.1 (port chosen by the system) scripted to answer
// every request with one reply, recording what it was asked.
class LocalesHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;  // as sent, with any query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray &name) const;
    };

    LocalesHttpServer();

    QString url(const QString &path = QStringLiteral("/api/public/getLocales")) const;
    void reply(int status, QByteArray body);
    // Holds every reply back this long (a stall longer than the client's cap).
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }

    int requestCount() const { return static_cast<int>(requests_.size()); }
    const QList<Request> &requests() const { return requests_; }

private:
    void onRequest(const HttpRequest &request, HttpResponder responder);

    MiniHttpServer server_;
    int status_ = 200;
    QByteArray body_;
    std::chrono::milliseconds delay_{0};
    QList<Request> requests_;
};
