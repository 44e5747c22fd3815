/*
 * Records each request the MiniHttpServer passes on and answers it, after the set delay, with the
 * status and body that reply() last set (200 and an empty body until then). url() builds addresses
 * on the port the system chose when the constructor started listening.
 */
#include "locales_http_server.h"

#include <QTimer>

QByteArray LocalesHttpServer::Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        // Header names match without regard to case and the first match wins, so a repeated header
        // yields its first value; a header that is absent yields an empty array.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

LocalesHttpServer::LocalesHttpServer()
    : server_([this](const HttpRequest &request, HttpResponder responder) { onRequest(request, responder); }) {
    server_.listen(QHostAddress::LocalHost, 0);
}

QString LocalesHttpServer::url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.port()).arg(path);
}

void LocalesHttpServer::reply(int status, QByteArray body) {
    status_ = status;
    body_ = std::move(body);
}

void LocalesHttpServer::onRequest(const HttpRequest &request, HttpResponder responder) {
    requests_.append(Request{request.method, request.target, request.headers});
    // The reply as scripted now; a connection gone meanwhile takes nothing.
    QTimer::singleShot(delay_, this, [responder, status = status_, body = body_]() mutable {
        responder.respond(status, "application/json", body);
    });
}
