#include "fake_janus_gateway.h"

#include <QJsonDocument>
#include <QPointer>

namespace relvane::testing {

FakeJanusGateway::FakeJanusGateway(QObject *parent)
    : QObject(parent), server_(QStringLiteral("fake-janus"), QWebSocketServer::NonSecureMode) {
    server_.setSupportedSubprotocols({QStringLiteral("janus-protocol")});
    QObject::connect(&server_, &QWebSocketServer::newConnection, this, &FakeJanusGateway::onConnection);
    listen();
}

FakeJanusGateway::~FakeJanusGateway() {
    for (QWebSocket *c : clients_) {
        QObject::disconnect(c, nullptr, this, nullptr);
        c->abort();
        delete c;
    }
    clients_.clear();
}

bool FakeJanusGateway::listen() {
    const bool ok = server_.listen(QHostAddress::LocalHost, port_);
    if (ok) {
        port_ = server_.serverPort();
    }
    return ok;
}

void FakeJanusGateway::stopListening() {
    server_.close();
}

QString FakeJanusGateway::url() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(port_);
}

quint16 FakeJanusGateway::port() const {
    return port_;
}

QList<QJsonObject> FakeJanusGateway::requestsOf(const QString &janus) const {
    QList<QJsonObject> out;
    for (const QJsonObject &r : requests_) {
        if (r.value(QStringLiteral("janus")).toString() == janus) {
            out.append(r);
        }
    }
    return out;
}

void FakeJanusGateway::onConnection() {
    while (QWebSocket *socket = server_.nextPendingConnection()) {
        ++connections_;
        lastSubprotocol_ = socket->subprotocol();
        clients_.append(socket);
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket]() {
            clients_.removeAll(socket);
            socket->deleteLater();
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
            requests_.append(request);
            QPointer<QWebSocket> target(socket);
            const Reply reply = [target](const QJsonObject &message) {
                if (target) {
                    target->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
                }
            };
            if (handler_) {
                handler_(request, reply);
            } else {
                defaultReply(request, reply);
            }
            Q_EMIT requestReceived(request);
        });
    }
}

void FakeJanusGateway::defaultReply(const QJsonObject &request, const Reply &reply) {
    const QString janus = request.value(QStringLiteral("janus")).toString();
    const QJsonValue transaction = request.value(QStringLiteral("transaction"));
    if (janus == QLatin1String("create")) {
        reply({{QStringLiteral("janus"), QStringLiteral("success")},
               {QStringLiteral("transaction"), transaction},
               {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), sessionId}}}});
    } else if (janus == QLatin1String("attach")) {
        reply({{QStringLiteral("janus"), QStringLiteral("success")},
               {QStringLiteral("session_id"), sessionId},
               {QStringLiteral("transaction"), transaction},
               {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), nextHandleId++}}}});
    } else if (janus == QLatin1String("claim")) {
        if (knowsSessionsAfterReconnect) {
            reply({{QStringLiteral("janus"), QStringLiteral("success")},
                   {QStringLiteral("session_id"), sessionId},
                   {QStringLiteral("transaction"), transaction}});
        } else {
            reply({{QStringLiteral("janus"), QStringLiteral("error")},
                   {QStringLiteral("transaction"), transaction},
                   {QStringLiteral("error"),
                    QJsonObject{{QStringLiteral("code"), 458},
                                {QStringLiteral("reason"), QStringLiteral("No such session")}}}});
        }
    } else if (janus == QLatin1String("ping")) {
        reply({{QStringLiteral("janus"), QStringLiteral("pong")}, {QStringLiteral("transaction"), transaction}});
    } else if (janus == QLatin1String("keepalive") || janus == QLatin1String("trickle") ||
               janus == QLatin1String("message")) {
        reply({{QStringLiteral("janus"), QStringLiteral("ack")},
               {QStringLiteral("session_id"), request.value(QStringLiteral("session_id"))},
               {QStringLiteral("transaction"), transaction}});
    }
}

void FakeJanusGateway::push(const QJsonObject &message) {
    pushText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void FakeJanusGateway::pushText(const QString &text) {
    for (QWebSocket *c : clients_) {
        c->sendTextMessage(text);
    }
}

void FakeJanusGateway::dropClients() {
    const auto clients = clients_;
    for (QWebSocket *c : clients) {
        c->abort();
    }
}

}  // namespace relvane::testing
