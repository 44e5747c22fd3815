#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <optional>
#include <type_traits>

#include "relvane/core/scheduler.h"
#include "relvane/plugin/plugin_kinds.h"

namespace relvane {

class JanusClient;
class JanusTransport;

// One gateway session: created on the gateway, kept alive, claimed again after the
// transport reconnects, and the owner of its plugin handles.
class JanusSession : public QObject {
    Q_OBJECT
public:
    JanusSession(JanusClient *context, JanusTransport *transport, QObject *parent = nullptr);
    ~JanusSession() override;

    std::optional<qint64> sessionId() const { return sessionId_; }
    // Why create failed; empty after a successful create.
    const QString &createError() const { return createError_; }
    bool isLost() const { return lost_; }
    bool isKeepAliveRunning() const { return keepAlive_.isActive(); }
    const QHash<qint64, QPointer<JanusPlugin>> &pluginHandles() const { return pluginHandles_; }

    // Throws std::runtime_error ("Connection to given url can't be established ...") when no
    // session could be created.
    QCoro::Task<void> create();

    // Attaches a handle of kind T; fails when the gateway refuses it or does not answer.
    template <typename T>
    requires std::is_base_of_v<JanusPlugin, T> QCoro::Task<T *> attach() {
        T *handle = new T(context_, this, transport_.data(), this);
        try {
            co_await attachHandle(handle);
        } catch (...) {
            handle->deleteLater();
            throw;
        }
        co_return handle;
    }

    // Stops the keepalive and closes the transport for good. Nothing is sent to the gateway.
    void dispose();
    // Called by a handle's dispose.
    void forgetHandle(JanusPlugin *handle);

Q_SIGNALS:
    void created(qint64 sessionId);
    // The gateway no longer knows the session (it expired, or dropped it with the
    // connection): its handles are gone and the call must be set up again.
    void lost(const QString &reason);
    // The session was claimed on a new connection; its handles keep receiving.
    void reclaimed();

private:
    QCoro::Task<void> attachHandle(JanusPlugin *handle);
    void startKeepAlive();
    QCoro::Task<void> keepAlive();
    QCoro::Task<void> claim();
    void markLost(const QString &reason);
    void addToken(QJsonObject &request) const;

    JanusClient *context_;
    QPointer<JanusTransport> transport_;
    std::optional<qint64> sessionId_;
    QString createError_;
    bool lost_ = false;
    bool disposed_ = false;
    bool claiming_ = false;
    PeriodicTimer keepAlive_;
    QHash<qint64, QPointer<JanusPlugin>> pluginHandles_;
};

}  // namespace relvane
