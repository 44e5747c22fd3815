#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// Answers each request on loopback with the raw bytes given for its path (a 404 otherwise)
// once the request has come whole, then closes the connection. For answers a regular server
// does not give: chunked bodies, bodies ended by the close, codings nobody asked for.
class RawAnswerServer : public QObject {
public:
    RawAnswerServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool start() { return server_.listen(QHostAddress::LocalHost, 0); }
    QString url(const QByteArray &path) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + QString::fromLatin1(path);
    }
    void setAnswer(const QByteArray &path, const QByteArray &raw) { answers_.insert(path, raw); }
    // The head of every request so far.
    const QList<QByteArray> &requests() const { return requests_; }

private:
    void answer(QTcpSocket *socket) {
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool()) {
            return;
        }
        socket->setProperty("answered", true);
        requests_.append(head.left(head.indexOf("\r\n\r\n")));
        const QByteArray path = head.split(' ').value(1);
        socket->write(answers_.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QByteArray, QByteArray> answers_;
    QList<QByteArray> requests_;
};
