#include "engine/channel_hub.h"

#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <exception>
#include <utility>
#include <vector>

#include "engine/handed_over.h"

namespace engine::detail {

std::shared_ptr<PendingReply> PendingReply::create(BinaryReply onReply) {
    return std::shared_ptr<PendingReply>(new PendingReply(std::move(onReply)));
}

PendingReply::PendingReply(BinaryReply onReply) : m_onReply(std::move(onReply)) {
    if (m_onReply)
        m_receiver = new QObject;  // affinity: the sender's thread, where the reply must run
}

PendingReply::~PendingReply() {
    send(QByteArray());
}

void PendingReply::send(const QByteArray &reply) {
    if (m_sent.exchange(true))
        return;
    if (!m_receiver)
        return;
    QObject *receiver = m_receiver;
    // Deleting the receiver unposted (its thread is gone) also drops this call; nothing else is owed then.
    auto deliver = [receiver, onReply = std::move(m_onReply), reply] {
        receiver->deleteLater();
        try {
            onReply(reply);
        } catch (const std::exception &e) {
            qWarning("engine: a reply callback threw: %s", e.what());
        } catch (...) {
            qWarning("engine: a reply callback threw");
        }
    };
    QMetaObject::invokeMethod(receiver, HandedOver(std::move(deliver)), Qt::QueuedConnection);
}

// Handlers replaced or removed are destroyed by the callers below outside the lock: their captures
// may send or register on the way out.

quint64 ChannelHub::setHandler(Route route, const QString &channel, QObject *context, BinaryMessageHandler handler) {
    auto fresh = handler ? std::make_shared<const BinaryMessageHandler>(std::move(handler)) : nullptr;
    Entry previous;
    QMutexLocker lock(&m_mutex);
    auto &table = m_handlers[index(route)];
    if (!fresh) {
        previous = table.take(channel);
        return 0;
    }
    if (m_closed) {
        lock.unlock();
        qWarning() << "engine: handler for" << channel << "set after shutdown; ignored";
        return 0;
    }
    const quint64 registration = m_nextRegistration++;
    auto &slot = table[channel];
    previous = std::exchange(slot, Entry{context, std::move(fresh), registration});
    return registration;
}

void ChannelHub::removeHandler(Route route, const QString &channel, quint64 registration) {
    Entry previous;
    QMutexLocker lock(&m_mutex);
    auto &table = m_handlers[index(route)];
    auto it = table.find(channel);
    if (it != table.end() && it->registration == registration)
        previous = table.take(channel);
}

void ChannelHub::removeHandlersOf(const QObject *context) {
    std::vector<Entry> previous;
    QMutexLocker lock(&m_mutex);
    for (auto &table : m_handlers) {
        for (auto it = table.begin(); it != table.end();) {
            if (it->context == context) {
                previous.push_back(std::move(*it));
                it = table.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void ChannelHub::close() {
    // Handlers are destroyed outside the lock: their captures may send on the way out.
    QHash<QString, Entry> dropped[2];
    {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
        std::swap(dropped[0], m_handlers[0]);
        std::swap(dropped[1], m_handlers[1]);
    }
}

std::shared_ptr<const BinaryMessageHandler> ChannelHub::handlerFor(Route route, const QString &channel,
                                                                   const QObject *context) {
    QMutexLocker lock(&m_mutex);
    const auto &table = m_handlers[index(route)];
    const auto it = table.constFind(channel);
    if (it == table.constEnd() || it->context != context)
        return nullptr;
    return it->handler;
}

void ChannelHub::send(Route route, const QString &channel, const QByteArray &message, BinaryReply onReply) {
    auto pending = PendingReply::create(std::move(onReply));
    QMutexLocker lock(&m_mutex);
    const auto &table = m_handlers[index(route)];
    const auto it = table.constFind(channel);
    if (it == table.constEnd()) {
        lock.unlock();
        pending->send(QByteArray());
        return;
    }
    // Posted under the lock: the context cannot be deleted before the call is queued, and deleting it
    // later drops the call (and with it `pending`, which then sends the empty reply).
    // The handler is looked up again when the call runs, so a handler removed meanwhile (a plug-in
    // shutting down) answers the calls still queued at once with the empty reply.
    QObject *context = it->context;
    auto call = [hub = weak_from_this(), route, channel, context, message, pending] {
        const auto self = hub.lock();
        const auto handler = self ? self->handlerFor(route, channel, context) : nullptr;
        if (!handler) {
            pending->send(QByteArray());
            return;
        }
        try {
            (*handler)(message, [pending](const QByteArray &reply) { pending->send(reply); });
        } catch (const std::exception &e) {
            qWarning() << "engine: handler of" << channel << "threw:" << e.what();
        } catch (...) {
            qWarning() << "engine: handler of" << channel << "threw";
        }
    };
    QMetaObject::invokeMethod(context, HandedOver(std::move(call)), Qt::QueuedConnection);
}

}  // namespace engine::detail
