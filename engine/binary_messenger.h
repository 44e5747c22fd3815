#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace engine {

namespace detail {
class ChannelHub;
}

// Answers one message. Call it at most once, from any thread; the bytes reach the sender on the thread
// that sent. Dropped without a call, the sender gets the empty reply.
using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

// A view of the engine's channels whose handlers run on one thread. Every messenger of an engine
// reaches the same channels: a message sent on a name goes to the one handler registered under it,
// whichever messenger registered it.
//
// Sending is always asynchronous, also to a handler on the same thread. The reply comes back on the
// sending thread, which must run a Qt event loop. A channel with no handler answers the empty reply
// (not implemented). A handler stays registered until replaced, removed or the engine goes away; it does
// not depend on the lifetime of the channel object that set it.
class BinaryMessenger {
public:
    BinaryMessenger(std::shared_ptr<detail::ChannelHub> hub, QObject *handlerContext);
    ~BinaryMessenger();
    BinaryMessenger(const BinaryMessenger &) = delete;
    BinaryMessenger &operator=(const BinaryMessenger &) = delete;

    // The reply bytes; the task resumes on the thread that called send.
    QCoro::Task<QByteArray> send(QString channel, QByteArray message);
    // Callback form; `onReply` runs on the calling thread. Pass nullptr when no reply is wanted
    // (then the calling thread needs no event loop).
    void send(const QString &channel, const QByteArray &message, BinaryReply onReply);

    // Registers (or with an empty handler removes) the handler of `channel`; it runs on
    // handlerThread(). Returns a registration id for removeMessageHandler.
    quint64 setMessageHandler(const QString &channel, BinaryMessageHandler handler);
    // Removes the handler of `channel` only if it is still the one registered under `registration`.
    void removeMessageHandler(const QString &channel, quint64 registration);

    QThread *handlerThread() const;
    // Lives on handlerThread(); handlers registered through this messenger are delivered through it.
    QObject *handlerContext() const { return m_handlerContext; }
    const std::shared_ptr<detail::ChannelHub> &hub() const { return m_hub; }

private:
    std::shared_ptr<detail::ChannelHub> m_hub;
    QObject *m_handlerContext;
};

}  // namespace engine
