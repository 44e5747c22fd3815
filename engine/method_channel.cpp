#include "engine/method_channel.h"

#include <QDebug>
#include <exception>

#include "engine/standard_codec.h"

namespace engine {

namespace {

// The envelope of `response`; an answer the codec cannot carry becomes an error the caller can read.
QByteArray envelopeFor(const MethodResponse &response) {
    QString problem;
    if (auto bytes = StandardMethodCodec::encodeResponse(response, &problem))
        return *bytes;
    qWarning() << "engine: cannot encode a method answer:" << problem;
    return *StandardMethodCodec::encodeErrorEnvelope(QString::fromLatin1(errors::encodeFailed),
                                                     QStringLiteral("The answer cannot be encoded: ") + problem);
}

}  // namespace

MethodResult::MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

MethodResult::~MethodResult() {
    if (!m_answered.load())
        respond(MethodResponse::error(QString::fromLatin1(errors::noReply),
                                      QStringLiteral("The method handler did not answer.")));
}

std::unique_ptr<MethodResult> MethodResult::capture(std::function<void(const MethodResponse &)> onResponse) {
    return std::make_unique<MethodResult>([onResponse = std::move(onResponse)](const QByteArray &reply) {
        QString problem;
        auto response = StandardMethodCodec::decodeEnvelope(reply, &problem);
        onResponse(response ? *response : MethodResponse::error(QString::fromLatin1(errors::malformedReply), problem));
    });
}

bool MethodResult::claim() {
    if (m_answered.exchange(true)) {
        qWarning("engine: a method result was answered twice; the second answer is ignored");
        return false;
    }
    return true;
}

void MethodResult::success(const QVariant &value) {
    respond(MethodResponse::success(value));
}

void MethodResult::error(const QString &code, const QString &message, const QVariant &details) {
    respond(MethodResponse::error(code, message, details));
}

void MethodResult::notImplemented() {
    respond(MethodResponse::notImplemented());
}

void MethodResult::respond(const MethodResponse &response) {
    if (!claim() || !m_reply)
        return;
    m_reply(envelopeFor(response));
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, const QString &name, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_name(name) {
    Q_ASSERT(messenger);
}

MethodChannel::~MethodChannel() = default;

QCoro::Task<MethodResponse> MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) {
    // Everything this needs from `this` is taken before the first suspension.
    QString problem;
    const auto message = StandardMethodCodec::encodeMethodCall({method, arguments}, &problem);
    if (!message)
        co_return MethodResponse::error(
            QString::fromLatin1(errors::encodeFailed),
            QStringLiteral("The arguments of %1 cannot be encoded: %2").arg(method, problem));
    const QByteArray reply = co_await m_messenger->send(m_name, *message);
    auto response = StandardMethodCodec::decodeEnvelope(reply, &problem);
    if (!response)
        co_return MethodResponse::error(QString::fromLatin1(errors::malformedReply), problem);
    co_return *response;
}

void MethodChannel::setMethodCallHandler(Handler handler) {
    if (!handler) {
        m_messenger->setMessageHandler(m_name, nullptr);
        return;
    }
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler), name = m_name](const QByteArray &message, BinaryReply reply) {
            QString problem;
            auto call = StandardMethodCodec::decodeMethodCall(message, &problem);
            if (!call) {
                qWarning() << "engine: malformed method call on" << name << ":" << problem;
                reply(envelopeFor(MethodResponse::error(QString::fromLatin1(errors::malformedCall), problem)));
                return;
            }
            auto result = std::make_unique<MethodResult>(std::move(reply));
            try {
                handler(*call, std::move(result));
            } catch (const std::exception &e) {
                // The unwinding destroyed the result, which answered "NO_REPLY" unless the handler had answered.
                qWarning() << "engine: handler of" << name << "threw on" << call->method << ":" << e.what();
            } catch (...) {
                qWarning() << "engine: handler of" << name << "threw on" << call->method;
            }
        });
}

}  // namespace engine
