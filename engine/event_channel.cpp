#include "engine/event_channel.h"

#include <QDebug>
#include <QThread>

#include "engine/channel_hub.h"
#include "engine/standard_codec.h"

namespace engine {

namespace {

const QString listenMethod = QStringLiteral("listen");
const QString cancelMethod = QStringLiteral("cancel");

QByteArray envelopeFor(const std::optional<MethodResponse> &refusal) {
    // Only an error refuses; nothing (or any other answer) accepts with null.
    if (!refusal || !refusal->isError())
        return *StandardMethodCodec::encodeSuccessEnvelope({});
    if (auto bytes = StandardMethodCodec::encodeResponse(*refusal))
        return *bytes;
    return *StandardMethodCodec::encodeErrorEnvelope(refusal->errorCode, refusal->errorMessage);
}

// What the plug-in side of one channel remembers between "listen" and "cancel". Touched only on the
// handler thread.
struct ListenState {
    EventChannel::StreamHandler handler;
    std::shared_ptr<EventSink> sink;

    void endCurrent() {
        if (sink) {
            sink->deactivate();
            sink.reset();
        }
    }
};

}  // namespace

EventSink::EventSink(std::shared_ptr<detail::ChannelHub> hub, QString channel)
    : m_hub(std::move(hub)), m_channel(std::move(channel)) {}

void EventSink::post(const QByteArray &message) {
    if (m_active.load())
        m_hub->send(detail::Route::event, m_channel, message, nullptr);
}

void EventSink::success(const QVariant &event) {
    QString problem;
    if (auto bytes = StandardMethodCodec::encodeSuccessEnvelope(event, &problem)) {
        post(*bytes);
        return;
    }
    qWarning() << "engine: event on" << m_channel << "cannot be encoded:" << problem;
    error(QString::fromLatin1(errors::encodeFailed), QStringLiteral("An event cannot be encoded: ") + problem);
}

void EventSink::error(const QString &code, const QString &message, const QVariant &details) {
    QString problem;
    auto bytes = StandardMethodCodec::encodeErrorEnvelope(code, message, details, &problem);
    if (!bytes) {
        qWarning() << "engine: error details on" << m_channel << "cannot be encoded:" << problem;
        bytes = StandardMethodCodec::encodeErrorEnvelope(code, message);
    }
    post(*bytes);
}

void EventSink::endOfStream() {
    if (m_active.exchange(false))
        m_hub->send(detail::Route::event, m_channel, QByteArray(), nullptr);
}

EventStream::EventStream(BinaryMessenger *messenger, const QString &channel, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_hub(messenger->hub()), m_channel(channel) {}

EventStream::~EventStream() {
    cancel();
}

void EventStream::start(const QVariant &arguments) {
    QString problem;
    const auto call = StandardMethodCodec::encodeMethodCall({listenMethod, arguments}, &problem);
    if (!call) {
        QMetaObject::invokeMethod(
            this, [this, problem] { Q_EMIT error(QString::fromLatin1(errors::encodeFailed), problem, {}); },
            Qt::QueuedConnection);
        return;
    }
    QPointer<EventStream> self(this);
    // One listener per name: a newer stream on the same channel takes the events over.
    m_registration = m_hub->setHandler(detail::Route::event, m_channel, m_messenger->handlerContext(),
                                       [self](const QByteArray &message, BinaryReply) {
                                           if (self)
                                               self->onMessage(message);
                                       });
    m_listening = true;
    const quint64 registration = m_registration;
    m_messenger->send(m_channel, *call, [self, registration](const QByteArray &reply) {
        if (!self || !self->m_listening || self->m_registration != registration)
            return;
        QString why;
        const auto response = StandardMethodCodec::decodeEnvelope(reply, &why);
        if (response && response->isSuccess())
            return;
        // Not listening: no event can come, and destroying the stream has nothing to cancel.
        self->stop();
        if (!response) {
            Q_EMIT self->error(QString::fromLatin1(errors::malformedReply), why, {});
        } else if (response->isNotImplemented()) {
            Q_EMIT self->error(QStringLiteral("NOT_IMPLEMENTED"),
                               QStringLiteral("No stream handler for %1").arg(self->m_channel), {});
        } else {
            Q_EMIT self->error(response->errorCode, response->errorMessage, response->errorDetails);
        }
    });
}

void EventStream::onMessage(const QByteArray &message) {
    if (!m_listening)
        return;
    if (message.isEmpty()) {
        stop();
        Q_EMIT done();
        return;
    }
    QString why;
    const auto envelope = StandardMethodCodec::decodeEnvelope(message, &why);
    if (!envelope) {
        qWarning() << "engine: malformed event on" << m_channel << "dropped:" << why;
        return;
    }
    if (envelope->isError())
        Q_EMIT error(envelope->errorCode, envelope->errorMessage, envelope->errorDetails);
    else
        Q_EMIT event(envelope->value);
}

void EventStream::stop() {
    m_listening = false;
    m_hub->removeHandler(detail::Route::event, m_channel, m_registration);
}

void EventStream::cancel() {
    if (!m_listening)
        return;
    stop();
    if (const auto call = StandardMethodCodec::encodeMethodCall({cancelMethod, QVariant()}))
        m_hub->send(detail::Route::call, m_channel, *call, nullptr);
}

EventChannel::EventChannel(BinaryMessenger *messenger, const QString &name, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_name(name) {
    Q_ASSERT(messenger);
}

EventChannel::~EventChannel() = default;

void EventChannel::setStreamHandler(StreamHandler handler) {
    if (!handler.onListen && !handler.onCancel) {
        m_messenger->setMessageHandler(m_name, nullptr);
        return;
    }
    auto state = std::make_shared<ListenState>();
    state->handler = std::move(handler);
    m_messenger->setMessageHandler(
        m_name, [state, hub = m_messenger->hub(), name = m_name](const QByteArray &message, BinaryReply reply) {
            QString problem;
            const auto call = StandardMethodCodec::decodeMethodCall(message, &problem);
            if (!call) {
                qWarning() << "engine: malformed stream request on" << name << ":" << problem;
                reply(*StandardMethodCodec::encodeErrorEnvelope(QString::fromLatin1(errors::malformedCall), problem));
                return;
            }
            if (call->method == listenMethod) {
                if (state->sink) {
                    state->endCurrent();
                    if (state->handler.onCancel)
                        state->handler.onCancel(QVariant());
                }
                auto sink = std::make_shared<EventSink>(hub, name);
                std::optional<MethodResponse> refusal;
                if (state->handler.onListen)
                    refusal = state->handler.onListen(call->arguments, sink);
                if (refusal && refusal->isError())
                    sink->deactivate();
                else
                    state->sink = std::move(sink);
                reply(envelopeFor(refusal));
            } else if (call->method == cancelMethod) {
                if (!state->sink) {
                    reply(*StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("error"),
                                                                    QStringLiteral("No active stream to cancel")));
                    return;
                }
                state->endCurrent();
                std::optional<MethodResponse> refusal;
                if (state->handler.onCancel)
                    refusal = state->handler.onCancel(call->arguments);
                reply(envelopeFor(refusal));
            } else {
                reply(QByteArray());
            }
        });
}

EventStream *EventChannel::receiveBroadcastStream(const QVariant &arguments, QObject *parent) {
    if (QThread::currentThread() != m_messenger->handlerThread())
        qWarning() << "engine: event stream of" << m_name << "opened off its messenger's thread";
    auto *stream = new EventStream(m_messenger, m_name, parent);
    stream->start(arguments);
    return stream;
}

}  // namespace engine
