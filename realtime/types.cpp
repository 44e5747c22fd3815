#include "realtime/types.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace realtime {

QString toString(ClientState state) {
    switch (state) {
        case ClientState::Disconnected:
            return QStringLiteral("disconnected");
        case ClientState::Connecting:
            return QStringLiteral("connecting");
        case ClientState::Connected:
            return QStringLiteral("connected");
    }
    return {};
}

QString toString(SubscriptionState state) {
    switch (state) {
        case SubscriptionState::Unsubscribed:
            return QStringLiteral("unsubscribed");
        case SubscriptionState::Subscribing:
            return QStringLiteral("subscribing");
        case SubscriptionState::Subscribed:
            return QStringLiteral("subscribed");
    }
    return {};
}

QString Error::toString() const {
    return QStringLiteral("%1 %2%3").arg(code).arg(message, temporary ? QStringLiteral(" (temporary)") : QString());
}

Error currentExceptionAsError(quint32 code, const QString &context) {
    try {
        throw;
    } catch (const std::exception &e) {
        return Error{code, QStringLiteral("%1: %2").arg(context, QString::fromLocal8Bit(e.what())), true};
    } catch (...) {
        return Error{code, context, true};
    }
}

RealtimeException::RealtimeException(Error error)
    : std::runtime_error(error.toString().toStdString()), error_(std::move(error)) {}

std::optional<QJsonObject> parseJsonObject(const QByteArray &utf8) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

std::optional<QJsonObject> ClientInfo::connInfoJson() const {
    return parseJsonObject(connInfo);
}

std::optional<QJsonObject> Publication::json() const {
    return parseJsonObject(data);
}

}  // namespace realtime
