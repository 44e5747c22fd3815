#include "relvane/events/janus_event.h"

#include "relvane/core/janus_logger.h"
#include "relvane/core/json_util.h"
#include "relvane/events/json_reader.h"

namespace relvane {

QString Plugindata::toString() const {
    const QString data = typed ? typed->toString() : jsonValueText(rawData);
    return QStringLiteral("Plugindata{plugin: %1, data: %2}").arg(optionalText(plugin), data);
}

bool Plugindata::operator==(const Plugindata &other) const {
    if (plugin != other.plugin) {
        return false;
    }
    if (typed || other.typed) {
        return typed && other.typed && typed->equals(*other.typed);
    }
    return rawData == other.rawData;
}

JanusEvent JanusEvent::fromJson(const QJsonObject &json) {
    JsonReader r(json);
    JanusEvent e;
    e.janus = r.text(QStringLiteral("janus"));
    e.sessionId = r.integer(QStringLiteral("session_id"));
    e.transaction = r.text(QStringLiteral("transaction"));
    e.sender = r.integer(QStringLiteral("sender"));
    if (auto pd = r.object(QStringLiteral("plugindata"))) {
        JsonReader p(*pd);
        Plugindata data;
        data.plugin = p.text(QStringLiteral("plugin"));
        data.rawData = pd->value(QStringLiteral("data"));
        e.plugindata = data;
    }
    return e;
}

QJsonObject JanusEvent::toJson() const {
    QJsonObject out{{QStringLiteral("janus"), optionalJson(janus)},
                    {QStringLiteral("session_id"), optionalJson(sessionId)},
                    {QStringLiteral("transaction"), optionalJson(transaction)},
                    {QStringLiteral("sender"), optionalJson(sender)}};
    if (plugindata) {
        out.insert(QStringLiteral("plugindata"),
                   QJsonObject{{QStringLiteral("plugin"), optionalJson(plugindata->plugin)},
                               {QStringLiteral("data"),
                                plugindata->typed ? QJsonValue(plugindata->typed->toJson()) : plugindata->rawData}});
    } else {
        out.insert(QStringLiteral("plugindata"), QJsonValue());
    }
    return out;
}

QString JanusEvent::toString() const {
    return QStringLiteral("JanusEvent{janus: %1, sessionId: %2, transaction: %3, sender: %4, plugindata: %5}")
        .arg(optionalText(janus), optionalText(sessionId), optionalText(transaction), optionalText(sender),
             plugindata ? plugindata->toString() : QStringLiteral("null"));
}

QString TypedEvent::toString() const {
    const QString jsepText =
        jsep ? QStringLiteral("{type: %1, sdp: %2}").arg(jsep->type, redactSdp(jsep->sdp)) : QStringLiteral("null");
    return QStringLiteral("TypedEvent{ event: %1, jsep: %2,}").arg(event.toString(), jsepText);
}

JanusError::JanusError(qint64 errorCode, QString error, QString pluginName, std::optional<QString> event)
    : std::runtime_error(QStringLiteral("JanusError{ error_code: %1, error: %2, pluginName: %3, event: %4,}")
                             .arg(QString::number(errorCode), error, pluginName, optionalText(event))
                             .toStdString()),
      errorCode_(errorCode),
      error_(std::move(error)),
      pluginName_(std::move(pluginName)),
      event_(std::move(event)) {}

QString JanusError::toString() const {
    return QString::fromUtf8(what());
}

bool JanusError::operator==(const JanusError &other) const {
    return errorCode_ == other.errorCode_ && error_ == other.error_ && pluginName_ == other.pluginName_ &&
           event_ == other.event_;
}

JanusError JanusError::fromMap(const QJsonObject &data, const QString &fallbackPlugin) {
    QString pluginName;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.value().isString() && it.value().toString() == QLatin1String("event")) {
            pluginName = it.key();
            break;
        }
    }
    if (pluginName.isEmpty()) {
        // The error still reaches the caller, named after the handle's plugin.
        pluginName = fallbackPlugin;
    }
    const QJsonValue result = data.value(QStringLiteral("result"));
    if (result.isObject()) {
        const QJsonObject r = result.toObject();
        if (r.contains(QStringLiteral("code")) && r.contains(QStringLiteral("reason"))) {
            std::optional<QString> event;
            if (r.value(QStringLiteral("event")).isString()) {
                event = r.value(QStringLiteral("event")).toString();
            }
            return JanusError(jsonInteger(r.value(QStringLiteral("code"))).value_or(0),
                              jsonValueText(r.value(QStringLiteral("reason"))), pluginName, event);
        }
    }
    return JanusError(jsonInteger(data.value(QStringLiteral("error_code"))).value_or(0),
                      jsonValueText(data.value(QStringLiteral("error"))), pluginName);
}

void JanusError::throwErrorFromEvent(const JanusEvent &event) {
    if (!event.plugindata || !event.plugindata->rawData.isObject()) {
        return;
    }
    const QJsonObject data = event.plugindata->rawData.toObject();
    if (data.contains(QStringLiteral("error")) || data.contains(QStringLiteral("error_code"))) {
        QString fallback = event.plugindata->plugin.value_or(QString());
        fallback = fallback.section(QLatin1Char('.'), -1);
        throw fromMap(data, fallback);
    }
}

JanusGatewayError::JanusGatewayError(qint64 code, const QString &reason)
    : std::runtime_error(QStringLiteral("Janus error %1: %2").arg(code).arg(reason).toStdString()),
      code_(code),
      reason_(reason) {}

void JanusGatewayError::throwIfError(const QJsonObject &reply) {
    if (reply.value(QStringLiteral("janus")).toString() != QLatin1String("error")) {
        return;
    }
    const QJsonObject error = reply.value(QStringLiteral("error")).toObject();
    throw JanusGatewayError(jsonInteger(error.value(QStringLiteral("code"))).value_or(0),
                            error.value(QStringLiteral("reason")).toString());
}

}  // namespace relvane
