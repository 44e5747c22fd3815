#pragma once

#include <QJsonObject>
#include <QList>

#include "relvane/events/janus_event.h"

namespace relvane {

// Events of the plugins this client attaches but does not act on (VideoCall, SIP, Streaming):
// one class per event, whose members are checked against a small schema when read and kept
// as received.
struct SchemaField {
    enum class Type { Text, Integer, Boolean, Any, List, Object };
    QString key;
    Type type;
    QString objectClass;              // for Object: the class name of the nested record
    QList<SchemaField> objectFields;  // for Object
};

class SchemaEvent : public PluginEventData {
public:
    SchemaEvent(QString typeName, QList<SchemaField> fields, const QJsonObject &json);

    QString typeName() const override { return typeName_; }
    QJsonObject toJson() const override { return values_; }
    QString toString() const override;
    QJsonValue value(const QString &key) const { return values_.value(key); }

private:
    QString typeName_;
    QList<SchemaField> fields_;
    QJsonObject values_;
};

#define RELVANE_SCHEMA_EVENT(Name)                                                                              \
    class Name final : public SchemaEvent {                                                                     \
    public:                                                                                                     \
        explicit Name(const QJsonObject &json);                                                                 \
        static std::shared_ptr<Name> fromJson(const QJsonObject &json) { return std::make_shared<Name>(json); } \
    };

RELVANE_SCHEMA_EVENT(VideoCallRegisteredEvent)
RELVANE_SCHEMA_EVENT(VideoCallCallingEvent)
RELVANE_SCHEMA_EVENT(VideoCallIncomingCallEvent)
RELVANE_SCHEMA_EVENT(VideoCallAcceptedEvent)
RELVANE_SCHEMA_EVENT(VideoCallRegisteredListEvent)
RELVANE_SCHEMA_EVENT(VideoCallHangupEvent)
RELVANE_SCHEMA_EVENT(VideoCallUpdateEvent)
RELVANE_SCHEMA_EVENT(SipRegisteredEvent)
RELVANE_SCHEMA_EVENT(SipUnRegisteredEvent)
RELVANE_SCHEMA_EVENT(SipRingingEvent)
RELVANE_SCHEMA_EVENT(SipCallingEvent)
RELVANE_SCHEMA_EVENT(SipProceedingEvent)
RELVANE_SCHEMA_EVENT(SipAcceptedEvent)
RELVANE_SCHEMA_EVENT(SipProgressEvent)
RELVANE_SCHEMA_EVENT(SipIncomingCallEvent)
RELVANE_SCHEMA_EVENT(SipMissedCallEvent)
RELVANE_SCHEMA_EVENT(SipTransferCallEvent)
RELVANE_SCHEMA_EVENT(SipHangupEvent)
RELVANE_SCHEMA_EVENT(StreamingPluginPreparingEvent)
RELVANE_SCHEMA_EVENT(StreamingPluginStoppingEvent)

#undef RELVANE_SCHEMA_EVENT

}  // namespace relvane
