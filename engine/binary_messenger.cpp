#include "engine/binary_messenger.h"

#include <QObject>
#include <QThread>
#include <coroutine>

#include "engine/channel_hub.h"

namespace engine {

namespace {

// Suspends until the reply arrives; it is delivered on the sending thread, so the coroutine resumes there.
class ReplyAwaiter {
public:
    ReplyAwaiter(std::shared_ptr<detail::ChannelHub> hub, QString channel, QByteArray message)
        : m_hub(std::move(hub)), m_channel(std::move(channel)), m_message(std::move(message)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        // The coroutine frame outlives its Task until it finishes, so resuming it later is safe.
        m_hub->send(detail::Route::call, m_channel, m_message, [this, waiting](const QByteArray &reply) {
            m_reply = reply;
            waiting.resume();
        });
    }
    QByteArray await_resume() { return std::move(m_reply); }

private:
    std::shared_ptr<detail::ChannelHub> m_hub;
    QString m_channel;
    QByteArray m_message;
    QByteArray m_reply;
};

}  // namespace

BinaryMessenger::BinaryMessenger(std::shared_ptr<detail::ChannelHub> hub, QObject *handlerContext)
    : m_hub(std::move(hub)), m_handlerContext(handlerContext) {}

BinaryMessenger::~BinaryMessenger() = default;

QCoro::Task<QByteArray> BinaryMessenger::send(QString channel, QByteArray message) {
    co_return co_await ReplyAwaiter(m_hub, std::move(channel), std::move(message));
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReply onReply) {
    m_hub->send(detail::Route::call, channel, message, std::move(onReply));
}

quint64 BinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler) {
    return m_hub->setHandler(detail::Route::call, channel, m_handlerContext, std::move(handler));
}

void BinaryMessenger::removeMessageHandler(const QString &channel, quint64 registration) {
    m_hub->removeHandler(detail::Route::call, channel, registration);
}

QThread *BinaryMessenger::handlerThread() const {
    return m_handlerContext->thread();
}

}  // namespace engine
