#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>
#include <stdexcept>

namespace realtime {

enum class ClientState { Disconnected, Connecting, Connected };
enum class SubscriptionState { Unsubscribed, Subscribing, Subscribed };

QString toString(ClientState state);
QString toString(SubscriptionState state);

// Error codes the server puts in replies (100-1999), and the ones this client
// raises itself (below 100).
namespace ErrorCode {
constexpr quint32 Timeout = 1;
constexpr quint32 TokenFetchFailed = 2;
constexpr quint32 TransportClosed = 3;
constexpr quint32 ProtocolError = 4;  // a reply with neither a result nor an error
constexpr quint32 Internal = 100;
constexpr quint32 Unauthorized = 101;
constexpr quint32 AlreadySubscribed = 105;
constexpr quint32 BadRequest = 107;
constexpr quint32 TokenExpired = 109;
constexpr quint32 Expired = 110;
constexpr quint32 TooManyRequests = 111;
}  // namespace ErrorCode

// Why the client went to connecting or disconnected. Below 3000 the reason is
// the client's own; 3000-4999 come from the server's close frame or disconnect
// push. 3000-3499 and 4000-4499 ask for a reconnect, the rest are final.
namespace DisconnectCode {
constexpr quint32 ConnectCalled = 0;     // connecting: connect() was called
constexpr quint32 DisconnectCalled = 0;  // disconnected: disconnect() was called
constexpr quint32 TransportClosed = 1;   // connecting: the socket went away
constexpr quint32 Unauthorized = 1;      // disconnected: the token getter gave no token
constexpr quint32 NoPing = 2;            // connecting: the server's ping did not come in time
constexpr quint32 BadProtocol = 2;       // disconnected: a persistent connect error
constexpr quint32 RequestTimeout = 3;    // connecting: a reply did not come in time
constexpr quint32 UnsubscribeError = 4;  // connecting: the server refused an unsubscribe
constexpr quint32 ConnectionClosed = 3000;
constexpr quint32 Expired = 3005;
constexpr quint32 SubscriptionExpired = 3006;
constexpr quint32 ForceReconnect = 3011;
constexpr quint32 InvalidToken = 3500;
constexpr quint32 BadRequest = 3501;
constexpr quint32 ForceNoReconnect = 3503;

// True when a server code asks the client to come back.
constexpr bool shouldReconnect(quint32 code) {
    return (code >= 3000 && code < 3500) || (code >= 4000 && code < 4500) || code < 3000;
}
}  // namespace DisconnectCode

// Why a subscription went to subscribing or unsubscribed. Server codes are
// 2000-2999; from 2500 up the client subscribes again.
namespace UnsubscribeCode {
constexpr quint32 SubscribeCalled = 0;     // subscribing: subscribe() was called
constexpr quint32 UnsubscribeCalled = 0;   // unsubscribed: unsubscribe() was called
constexpr quint32 TransportClosed = 1;     // subscribing: the connection went away
constexpr quint32 Unauthorized = 1;        // unsubscribed: the token getter gave no token
constexpr quint32 ClientDisconnected = 2;  // subscribing: the client is disconnected
constexpr quint32 ServerError = 3;         // unsubscribed: the server refused the subscription
constexpr quint32 Resubscribe = 4;         // subscribing: token refresh or a temporary error

constexpr bool shouldResubscribe(quint32 code) {
    return code >= 2500 && code < 3000;
}
}  // namespace UnsubscribeCode

// An error reported by the server in a reply, or raised by this client.
struct Error {
    quint32 code = 0;
    QString message;
    bool temporary = false;

    QString toString() const;
};

// The exception being handled (inside a catch block) as an Error with this code.
Error currentExceptionAsError(quint32 code, const QString &context);

// Thrown by the awaitable helpers (ready()) when the wait fails.
class RealtimeException : public std::runtime_error {
public:
    explicit RealtimeException(Error error);
    const Error &error() const { return error_; }

private:
    Error error_;
};

struct ClientInfo {
    QString user;
    QString client;
    QByteArray connInfo;  // opaque bytes; the chat service puts UTF-8 JSON here
    QByteArray chanInfo;

    // connInfo read as a UTF-8 JSON object, or nothing when it is not one.
    std::optional<QJsonObject> connInfoJson() const;
};

struct Publication {
    QByteArray data;  // opaque bytes; the chat service puts UTF-8 JSON here
    std::optional<ClientInfo> info;
    quint64 offset = 0;
    QHash<QString, QString> tags;

    // data read as a UTF-8 JSON object, or nothing when it is not one.
    std::optional<QJsonObject> json() const;
};

// Decodes UTF-8 JSON text into an object; nothing for anything else.
std::optional<QJsonObject> parseJsonObject(const QByteArray &utf8);

}  // namespace realtime

Q_DECLARE_METATYPE(realtime::Error)
Q_DECLARE_METATYPE(realtime::ClientInfo)
Q_DECLARE_METATYPE(realtime::Publication)
