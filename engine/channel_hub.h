#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>

#include "engine/binary_messenger.h"

class QObject;

namespace engine::detail {

// One reply still owed to a sender. The first send() wins; the reply is queued to a receiver object made
// on the sender's thread. Destroyed unsent, it sends the empty reply.
class PendingReply {
public:
    // Call on the sender's thread. With an empty callback nothing is delivered.
    static std::shared_ptr<PendingReply> create(BinaryReply onReply);
    ~PendingReply();
    PendingReply(const PendingReply &) = delete;
    PendingReply &operator=(const PendingReply &) = delete;

    void send(const QByteArray &reply);

private:
    explicit PendingReply(BinaryReply onReply);

    BinaryReply m_onReply;
    QObject *m_receiver = nullptr;
    std::atomic_bool m_sent{false};
};

// What a message is: a call to the channel's handler (method calls, "listen", "cancel"), or an event
// from the channel's handler back to the one listener of that name. Each has its own table, so an event
// channel's handler and its listener share the channel name.
enum class Route { call, event };

// The routing table of every channel, shared by all messengers of one engine. Thread-safe.
class ChannelHub : public std::enable_shared_from_this<ChannelHub> {
public:
    // An empty handler removes the channel's receiver on that route. `context` decides the handler's
    // thread; whoever owns it calls removeHandlersOf before deleting it.
    quint64 setHandler(Route route, const QString &channel, QObject *context, BinaryMessageHandler handler);
    void removeHandler(Route route, const QString &channel, quint64 registration);
    void removeHandlersOf(const QObject *context);
    // After close() nothing registers any more and every message gets the empty reply.
    void close();

    // Delivers to the receiver of `channel` on `route`.
    void send(Route route, const QString &channel, const QByteArray &message, BinaryReply onReply);

private:
    struct Entry {
        QObject *context = nullptr;
        std::shared_ptr<const BinaryMessageHandler> handler;
        quint64 registration = 0;
    };
    // The receiver of `channel` on `route` if it still runs on `context`.
    std::shared_ptr<const BinaryMessageHandler> handlerFor(Route route, const QString &channel, const QObject *context);
    static int index(Route route) { return route == Route::call ? 0 : 1; }

    QMutex m_mutex;
    QHash<QString, Entry> m_handlers[2];
    quint64 m_nextRegistration = 1;
    bool m_closed = false;
};

}  // namespace engine::detail
