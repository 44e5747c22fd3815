#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include "blocs/voip/voip_ports.h"

namespace realtime {
class Client;
class Subscription;
}  // namespace realtime

// The call engine's own real-time client and the subscription of "chat:call:<uuid>" for
// the current call. The client is created by the first call that needs it and kept (it
// reconnects by itself) until `reset`; a subscription lives from ringing to the end.
class RealtimeCallStatusChannel : public CallStatusChannel {
    Q_OBJECT
public:
    struct Services {
        std::function<bool()> isLoggedIn;
        std::function<QCoro::Task<std::optional<QString>>()> serviceHost;
        std::function<QCoro::Task<QString>()> connectToken;
        std::function<QCoro::Task<QString>(QString channel)> channelToken;
        std::function<void(const QString &)> log;
        std::function<void(const QString &)> logError;
    };

    explicit RealtimeCallStatusChannel(Services services, QObject *parent = nullptr);
    ~RealtimeCallStatusChannel() override;

    static QString channelName(const QString &uuid) { return QStringLiteral("chat:call:") + uuid; }

    QCoro::Task<void> open(QString uuid) override;
    QCoro::Task<void> close(QString uuid) override;
    void reset() override;

    realtime::Client *client() const;
    bool hasSubscription(const QString &uuid) const { return subscriptions_.contains(channelName(uuid)); }

private:
    struct Pending;
    QCoro::Task<void> initClient();
    QCoro::Task<void> addSubscription(QString channel);
    void wire(const QString &channel, realtime::Subscription *subscription);

    Services services_;
    QPointer<realtime::Client> client_;
    quint64 epoch_ = 0;  // bumped by reset: work of the previous client stops
    QHash<QString, realtime::Subscription *> subscriptions_;
    QSet<QString> wiredChannels_;
    QHash<QString, std::shared_ptr<Pending>> pendingSubscriptions_;
};
