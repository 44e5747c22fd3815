#include "relvane/events/schema_events.h"

#include "relvane/core/json_util.h"
#include "relvane/events/json_reader.h"

namespace relvane {
namespace {

using T = SchemaField::Type;

QJsonValue checked(const QJsonObject &json, const SchemaField &field) {
    JsonReader r(json);
    switch (field.type) {
        case T::Text:
            return optionalJson(r.text(field.key));
        case T::Integer:
            return optionalJson(r.integer(field.key));
        case T::Boolean:
            return optionalJson(r.boolean(field.key));
        case T::Any:
            return r.any(field.key);
        case T::List: {
            auto list = r.list(field.key);
            return list ? QJsonValue(*list) : QJsonValue();
        }
        case T::Object: {
            auto object = r.object(field.key);
            if (!object) {
                return QJsonValue();
            }
            QJsonObject out;
            for (const SchemaField &inner : field.objectFields) {
                out.insert(inner.key, checked(*object, inner));
            }
            return out;
        }
    }
    return QJsonValue();
}

SchemaField text(const char *key) {
    return {QString::fromLatin1(key), T::Text, {}, {}};
}
SchemaField integer(const char *key) {
    return {QString::fromLatin1(key), T::Integer, {}, {}};
}
SchemaField any(const char *key) {
    return {QString::fromLatin1(key), T::Any, {}, {}};
}
SchemaField list(const char *key) {
    return {QString::fromLatin1(key), T::List, {}, {}};
}
SchemaField object(const char *key, const char *cls, QList<SchemaField> fields) {
    return {QString::fromLatin1(key), T::Object, QString::fromLatin1(cls), std::move(fields)};
}

QList<SchemaField> videoCallResult() {
    return {text("videocall"), object("result", "Result", {text("event"), text("username"), list("list")})};
}

QList<SchemaField> sipResult(const char *cls, QList<SchemaField> resultFields, bool withCallId = true) {
    QList<SchemaField> fields{text("sip")};
    if (withCallId) {
        fields.append(text("call_id"));
    }
    fields.append(object("result", cls, std::move(resultFields)));
    return fields;
}

}  // namespace

SchemaEvent::SchemaEvent(QString typeName, QList<SchemaField> fields, const QJsonObject &json)
    : typeName_(std::move(typeName)), fields_(std::move(fields)) {
    for (const SchemaField &field : fields_) {
        values_.insert(field.key, checked(json, field));
    }
}

QString SchemaEvent::toString() const {
    QStringList parts;
    for (const SchemaField &field : fields_) {
        parts.append(field.key + QStringLiteral(": ") + jsonValueText(values_.value(field.key)));
    }
    return typeName_ + QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

#define RELVANE_DEFINE(Name, fields) \
    Name::Name(const QJsonObject &json) : SchemaEvent(QStringLiteral(#Name), fields, json) {}

RELVANE_DEFINE(VideoCallRegisteredEvent, videoCallResult())
RELVANE_DEFINE(VideoCallCallingEvent, videoCallResult())
RELVANE_DEFINE(VideoCallIncomingCallEvent, videoCallResult())
RELVANE_DEFINE(VideoCallAcceptedEvent, videoCallResult())
RELVANE_DEFINE(VideoCallRegisteredListEvent, videoCallResult())
RELVANE_DEFINE(VideoCallHangupEvent,
               (QList<SchemaField>{text("videocall"), object("result", "HangupResult",
                                                             {text("event"), text("username"), text("reason")})}))
RELVANE_DEFINE(VideoCallUpdateEvent, QList<SchemaField>{})
RELVANE_DEFINE(SipRegisteredEvent,
               sipResult("SipRegisteredEventResult",
                         {text("event"), text("username"), any("register_sent"), integer("master_id")}, false))
RELVANE_DEFINE(SipUnRegisteredEvent,
               sipResult("SipUnRegisteredEventResult", {text("event"), text("username"), any("register_sent")}, false))
RELVANE_DEFINE(SipRingingEvent, sipResult("SipRingingEventResult", {text("event"), text("headers")}))
RELVANE_DEFINE(SipCallingEvent, sipResult("SipCallingEventResult", {text("event"), text("call_id")}))
RELVANE_DEFINE(SipProceedingEvent, sipResult("SipProceedingEventResult", {text("event"), integer("code")}))
RELVANE_DEFINE(SipAcceptedEvent,
               sipResult("SipAcceptedEventResult", {text("event"), text("username"), text("headers")}))
RELVANE_DEFINE(SipProgressEvent,
               sipResult("SipProgressEventResult", {text("event"), text("username"), text("headers")}))
RELVANE_DEFINE(SipIncomingCallEvent, sipResult("SipIncomingCallEventResult",
                                               {text("event"), text("username"), text("displayname"), text("callee"),
                                                text("referred_by"), text("replaces"), text("srtp"), text("headers")}))
RELVANE_DEFINE(SipMissedCallEvent, sipResult("SipMissedCallEventResult",
                                             {text("event"), text("caller"), text("displayname"), text("callee")}))
RELVANE_DEFINE(SipTransferCallEvent, sipResult("SipTransferCallEventResult",
                                               {text("event"), integer("refer_id"), text("refer_to"),
                                                text("referred_by"), text("replaces"), text("headers")},
                                               false))
RELVANE_DEFINE(SipHangupEvent, (QList<SchemaField>{text("event"), integer("code"), text("reason"),
                                                   text("reason_header_protocol"), text("reason_header_cause")}))
RELVANE_DEFINE(StreamingPluginPreparingEvent, QList<SchemaField>{})
RELVANE_DEFINE(StreamingPluginStoppingEvent, QList<SchemaField>{})

#undef RELVANE_DEFINE

}  // namespace relvane
