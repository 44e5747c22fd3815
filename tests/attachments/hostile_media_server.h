#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

// A media server that misbehaves on purpose, on loopback: an error page that never ends
// (chunked, no length), or a body that drips one byte at a time.
class HostileMediaServer : public QObject {
public:
    enum class Mode { endlessErrorPage, drip };

    explicit HostileMediaServer(Mode mode) : mode_(mode) {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool start() { return server_.listen(QHostAddress::LocalHost, 0); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/media/file.bin").arg(server_.serverPort()); }
    qint64 bytesSent() const { return sent_; }
    static constexpr qint64 kErrorPageBytes = 64LL * 1024 * 1024;

private:
    void answer(QTcpSocket *socket) {
        if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) {
            return;
        }
        socket->setProperty("answered", true);
        auto *timer = new QTimer(socket);
        if (mode_ == Mode::endlessErrorPage) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n");
            const QByteArray page(16 * 1024, 'x');
            const QByteArray chunk = QByteArray::number(page.size(), 16) + "\r\n" + page + "\r\n";
            timer->setInterval(0);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, chunk] {
                // Enough to show a client that keeps it all; a fixed amount so a failing test stays small.
                if (sent_ < kErrorPageBytes && socket->bytesToWrite() < 4 * chunk.size()) {
                    sent_ += socket->write(chunk);
                }
            });
        } else {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n");
            timer->setInterval(50);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] { sent_ += socket->write("d"); });
        }
        timer->start();
    }

    Mode mode_;
    QTcpServer server_;
    qint64 sent_ = 0;
};
