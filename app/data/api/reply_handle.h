#pragma once

#include <QNetworkReply>
#include <QPointer>

// Owns a reply for one request: deleted later once the request ends, however it ends, and
// never touched once its network manager has destroyed it first.
class ReplyHandle {
public:
    explicit ReplyHandle(QNetworkReply *reply) : reply_(reply) {}
    ~ReplyHandle() {
        if (reply_) {
            reply_->deleteLater();
        }
    }
    ReplyHandle(const ReplyHandle &) = delete;
    ReplyHandle &operator=(const ReplyHandle &) = delete;
    QNetworkReply *get() const { return reply_.data(); }

private:
    QPointer<QNetworkReply> reply_;
};
