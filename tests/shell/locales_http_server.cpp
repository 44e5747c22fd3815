#include "locales_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

QByteArray LocalesHttpServer::Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

LocalesHttpServer::LocalesHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &LocalesHttpServer::onConnection);
}

QString LocalesHttpServer::url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void LocalesHttpServer::reply(int status, QByteArray body) {
    status_ = status;
    body_ = std::move(body);
}

void LocalesHttpServer::onConnection() {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
                }
            }
            buffer->clear();
            requests_.append(request);
            const QByteArray response =
                "HTTP/1.1 " + QByteArray::number(status_) + " Scripted\r\n" +
                "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body_.size()) +
                "\r\nConnection: close\r\n\r\n" + body_;
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(delay_, socket, [guard, response] {
                if (guard) {
                    guard->write(response);
                    guard->disconnectFromHost();
                }
            });
        });
    }
}
