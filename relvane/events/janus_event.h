#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include "relvane/webrtc/webrtc_types.h"

namespace relvane {

// The typed object that replaces a plugin event's raw "data" when a rule matches.
class PluginEventData {
public:
    virtual ~PluginEventData() = default;
    virtual QString typeName() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual QString toString() const = 0;
    bool equals(const PluginEventData &other) const {
        return typeName() == other.typeName() && toJson() == other.toJson();
    }
};

// "plugindata": the plugin's name and its data, raw or typed.
struct Plugindata {
    std::optional<QString> plugin;
    QJsonValue rawData;                            // as received
    std::shared_ptr<const PluginEventData> typed;  // set when a rule matched

    template <typename T>
    const T *dataAs() const {
        return dynamic_cast<const T *>(typed.get());
    }
    QString toString() const;
    bool operator==(const Plugindata &other) const;
};

// A gateway message as the typed events read it; every member optional.
struct JanusEvent {
    std::optional<QString> janus;
    std::optional<qint64> sessionId;
    std::optional<QString> transaction;
    std::optional<qint64> sender;
    std::optional<Plugindata> plugindata;

    static JanusEvent fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const JanusEvent &) const = default;
};

// A plugin event with its typed data and the remote description it carried, if any.
struct TypedEvent {
    JanusEvent event;
    std::optional<SessionDescription> jsep;

    template <typename T>
    const T *dataAs() const {
        return event.plugindata ? event.plugindata->dataAs<T>() : nullptr;
    }
    QString toString() const;
    bool operator==(const TypedEvent &) const = default;
};

// A plugin's error: "error_code" and "error" of its data, or "code" and "reason" of its
// "result". The text form is searched by callers ("error_code: 485").
class JanusError : public std::runtime_error {
public:
    JanusError(qint64 errorCode, QString error, QString pluginName, std::optional<QString> event = std::nullopt);

    // Reads the error from a plugin data map. `fallbackPlugin` names the plugin when no
    // member of the data has the value "event".
    static JanusError fromMap(const QJsonObject &data, const QString &fallbackPlugin = QString());
    // Throws the error carried by the event's plugin data, if any.
    static void throwErrorFromEvent(const JanusEvent &event);

    qint64 errorCode() const { return errorCode_; }
    const QString &error() const { return error_; }
    const QString &pluginName() const { return pluginName_; }
    const std::optional<QString> &event() const { return event_; }
    QString toString() const;
    bool operator==(const JanusError &other) const;

private:
    qint64 errorCode_;
    QString error_;
    QString pluginName_;
    std::optional<QString> event_;
};

// The gateway itself answered a request with {"janus": "error", "error": {code, reason}}.
class JanusGatewayError : public std::runtime_error {
public:
    JanusGatewayError(qint64 code, const QString &reason);
    qint64 code() const { return code_; }
    QString reason() const { return reason_; }
    // Throws when `reply` is a gateway error reply.
    static void throwIfError(const QJsonObject &reply);

private:
    qint64 code_;
    QString reason_;
};

}  // namespace relvane

Q_DECLARE_METATYPE(relvane::TypedEvent)
Q_DECLARE_METATYPE(relvane::JanusError)
