#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <chrono>

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that answers every
// request with one scripted reply and records what it was asked.
class LocalesHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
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
    void onConnection();

    QTcpServer server_;
    int status_ = 200;
    QByteArray body_;
    std::chrono::milliseconds delay_{0};
    QList<Request> requests_;
};
