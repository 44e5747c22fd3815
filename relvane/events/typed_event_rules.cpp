/*
 * Turns the plugin data of a gateway message into a typed event object or a plugin error,
 * according to the handle's kind. classifyPluginEvent parses the message, picks the rule function
 * for the kind, and that rule tests its conditions in order, returning the first match. A Match
 * holds either the object built by a class's fromJson or an error flag. An error flag becomes a
 * JanusError built from the same data, a typed object is attached to the parsed event's plugin
 * data, and no match leaves the outcome empty. Kinds for which hasTypedEvents is false skip all of
 * it.
 */
#include "relvane/events/typed_event_rules.h"

#include "relvane/core/json_util.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/events/schema_events.h"
#include "relvane/events/videoroom_events.h"

namespace relvane {
namespace {

// True when the key exists and is not JSON null, so {"leaving": null} fails present(d, "leaving")
// just as a missing key does.
bool present(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isNull() && !v.isUndefined();
}

// Exact string comparison: a non-string value such as {"result": 1} never matches, even when its
// text would.
bool is(const QJsonObject &o, const char *key, const char *text) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() && v.toString() == QLatin1String(text);
}

// The integer test is left to jsonInteger; a value it rejects makes the condition false, and the
// data falls through to later rules.
bool isInteger(const QJsonObject &o, const char *key) {
    return jsonInteger(o.value(QLatin1String(key))).has_value();
}

// "error_code" present, or "result" present with a "code".
bool carriesError(const QJsonObject &data) {
    if (present(data, "error_code")) {
        return true;
    }
    const QJsonValue result = data.value(QLatin1String("result"));
    return !result.isNull() && !result.isUndefined() && result.isObject() && present(result.toObject(), "code");
}

using Typed = std::shared_ptr<const PluginEventData>;
// A rule's answer: either a typed object with error false, or a null typed pointer with error true
// when the data is a plugin error.
struct Match {
    Typed typed;
    bool error = false;
};

// Conditions run top to bottom and the first hit wins. For example, an "event" that carries both
// "participants" and "error_code" becomes a new-participants event, because the error test comes
// after every "event" shape.
std::optional<Match> audioBridgeRule(const QJsonObject &d) {
    if (is(d, "audiobridge", "joined"))
        return Match{AudioBridgeJoinedEvent::fromJson(d)};
    if (is(d, "audiobridge", "event") && present(d, "participants"))
        return Match{AudioBridgeNewParticipantsEvent::fromJson(d)};
    if (is(d, "audiobridge", "event") && is(d, "result", "ok"))
        return Match{AudioBridgeConfiguredEvent::fromJson(d)};
    if (is(d, "audiobridge", "event") && present(d, "leaving"))
        return Match{AudioBridgeLeavingEvent::fromJson(d)};
    if (is(d, "audiobridge", "event") && carriesError(d))
        return Match{nullptr, true};
    // Both talking states share one class, built from the whole data object.
    if (is(d, "audiobridge", "talking") || is(d, "audiobridge", "stopped-talking"))
        return Match{AudioBridgeTalkingEvent::fromJson(d)};
    if (is(d, "audiobridge", "destroyed"))
        return Match{AudioBridgeDestroyedEvent::fromJson(d)};
    return std::nullopt;
}

// Order matters here as well: the integer "unpublished" test comes before "publishers",
// "configured" and "leaving". Data carrying both an integer "unpublished" and "publishers"
// therefore becomes an unpublished event.
std::optional<Match> videoRoomRule(const QJsonObject &d) {
    if (is(d, "videoroom", "joined"))
        return Match{VideoRoomJoinedEvent::fromJson(d)};
    // Because of isInteger, {"unpublished": "ok"} skips this line and may match a later rule.
    if (is(d, "videoroom", "event") && isInteger(d, "unpublished"))
        return Match{VideoRoomUnPublishedEvent::fromJson(d)};
    if (is(d, "videoroom", "updated") && present(d, "streams"))
        return Match{VideoRoomUpdatedEvent::fromJson(d)};
    if (is(d, "videoroom", "event") && is(d, "configured", "ok"))
        return Match{VideoRoomConfigured::fromJson(d)};
    if (is(d, "videoroom", "event") && present(d, "publishers"))
        return Match{VideoRoomNewPublisherEvent::fromJson(d)};
    if (is(d, "videoroom", "event") && isInteger(d, "leaving"))
        return Match{VideoRoomLeavingEvent::fromJson(d)};
    // With ||, any data that reaches this line with a non-null "streams" matches, whatever its
    // "videoroom" value. For example, {"videoroom":"event","streams":[...]} becomes an attached
    // event.
    if (is(d, "videoroom", "attached") || present(d, "streams"))
        return Match{VideoRoomAttachedEvent::fromJson(d)};
    if (is(d, "videoroom", "event") && carriesError(d))
        return Match{nullptr, true};
    return std::nullopt;
}

// Call events are keyed by the "event" text inside a "result" object. A result with none of those
// texts but a "list" member becomes the registered-list event. Each class receives the whole data
// object, not just the result.
std::optional<Match> videoCallRule(const QJsonObject &d) {
    if (is(d, "videocall", "event") && present(d, "result") && d.value(QLatin1String("result")).isObject()) {
        const QJsonObject r = d.value(QLatin1String("result")).toObject();
        if (is(r, "event", "registered"))
            return Match{VideoCallRegisteredEvent::fromJson(d)};
        if (is(r, "event", "calling"))
            return Match{VideoCallCallingEvent::fromJson(d)};
        if (is(r, "event", "update"))
            return Match{VideoCallUpdateEvent::fromJson(d)};
        if (is(r, "event", "incomingcall"))
            return Match{VideoCallIncomingCallEvent::fromJson(d)};
        if (is(r, "event", "accepted"))
            return Match{VideoCallAcceptedEvent::fromJson(d)};
        if (is(r, "event", "hangup"))
            return Match{VideoCallHangupEvent::fromJson(d)};
        if (r.contains(QLatin1String("list")))
            return Match{VideoCallRegisteredListEvent::fromJson(d)};
    }
    // Reached when "result" is absent, is not an object, or matched nothing. It counts as an error
    // only when carriesError finds "error_code" or a result "code".
    if (is(d, "videocall", "event") && carriesError(d))
        return Match{nullptr, true};
    return std::nullopt;
}

// Like the video-call rule, this keys on the result's "event" text, but its error test differs
// from the other rules.
std::optional<Match> sipRule(const QJsonObject &d) {
    if (is(d, "sip", "event") && present(d, "result") && d.value(QLatin1String("result")).isObject()) {
        const QJsonObject r = d.value(QLatin1String("result")).toObject();
        if (is(r, "event", "registered"))
            return Match{SipRegisteredEvent::fromJson(d)};
        if (is(r, "event", "unregistered"))
            return Match{SipUnRegisteredEvent::fromJson(d)};
        if (is(r, "event", "ringing"))
            return Match{SipRingingEvent::fromJson(d)};
        if (is(r, "event", "calling"))
            return Match{SipCallingEvent::fromJson(d)};
        if (is(r, "event", "proceeding"))
            return Match{SipProceedingEvent::fromJson(d)};
        if (is(r, "event", "accepted"))
            return Match{SipAcceptedEvent::fromJson(d)};
        if (is(r, "event", "progress"))
            return Match{SipProgressEvent::fromJson(d)};
        if (is(r, "event", "incomingcall"))
            return Match{SipIncomingCallEvent::fromJson(d)};
        if (is(r, "event", "missed_call"))
            return Match{SipMissedCallEvent::fromJson(d)};
        if (is(r, "event", "transfer"))
            return Match{SipTransferCallEvent::fromJson(d)};
        // A hangup needs both "code" and "reason" in the result. Unlike the other SIP events, its
        // class is built from the result object rather than the whole data.
        if (is(r, "event", "hangup") && present(r, "code") && present(r, "reason"))
            return Match{SipHangupEvent::fromJson(r)};
    }
    // Only a top-level "error_code" marks a SIP error. For example,
    // {"sip":"event","result":{"event":"hangup","code":200}} lacks "reason" and no "error_code",
    // so it is dropped.
    if (is(d, "sip", "event") && present(d, "error_code"))
        return Match{nullptr, true};
    return std::nullopt;
}

// Only a result "status" of "preparing" or "stopping" yields a typed event; any other status is
// dropped unless carriesError finds an error.
std::optional<Match> streamingRule(const QJsonObject &d) {
    if (is(d, "streaming", "event") && present(d, "result") && d.value(QLatin1String("result")).isObject()) {
        const QJsonObject r = d.value(QLatin1String("result")).toObject();
        if (is(r, "status", "preparing"))
            return Match{StreamingPluginPreparingEvent::fromJson(d)};
        if (is(r, "status", "stopping"))
            return Match{StreamingPluginStoppingEvent::fromJson(d)};
    }
    if (is(d, "streaming", "event") && carriesError(d))
        return Match{nullptr, true};
    return std::nullopt;
}

}  // namespace

// Every enumerator has a case, so the empty string is reached only for a value outside the enum.
QString pluginIdOf(PluginKind kind) {
    switch (kind) {
        case PluginKind::AudioBridge:
            return QStringLiteral("janus.plugin.audiobridge");
        case PluginKind::VideoRoom:
            return QStringLiteral("janus.plugin.videoroom");
        case PluginKind::TextRoom:
            return QStringLiteral("janus.plugin.textroom");
        case PluginKind::VideoCall:
            return QStringLiteral("janus.plugin.videocall");
        case PluginKind::Streaming:
            return QStringLiteral("janus.plugin.streaming");
        case PluginKind::Sip:
            return QStringLiteral("janus.plugin.sip");
        case PluginKind::EchoTest:
            return QStringLiteral("janus.plugin.echotest");
    }
    return QString();
}

bool hasTypedEvents(PluginKind kind) {
    return kind != PluginKind::TextRoom && kind != PluginKind::EchoTest;
}

TypedEventOutcome classifyPluginEvent(PluginKind kind, const QJsonObject &message,
                                      const std::optional<SessionDescription> &jsep) {
    TypedEventOutcome outcome;
    // TextRoom and EchoTest return at once, before any parsing, with an outcome that isDropped
    // reports as dropped.
    if (!hasTypedEvents(kind)) {
        return outcome;
    }
    // The caller's jsep travels with the parsed event and reaches the caller only on a typed
    // match.
    TypedEvent typed{JanusEvent::fromJson(message), jsep};
    // Without plugin data that is a JSON object there is nothing to classify, so the outcome stays
    // empty.
    if (!typed.event.plugindata || !typed.event.plugindata->rawData.isObject()) {
        return outcome;
    }
    const QJsonObject data = typed.event.plugindata->rawData.toObject();
    std::optional<Match> match;
    // The rule is chosen by the handle's kind alone, not by any plugin name inside the message.
    switch (kind) {
        case PluginKind::AudioBridge:
            match = audioBridgeRule(data);
            break;
        case PluginKind::VideoRoom:
            match = videoRoomRule(data);
            break;
        case PluginKind::VideoCall:
            match = videoCallRule(data);
            break;
        case PluginKind::Sip:
            match = sipRule(data);
            break;
        case PluginKind::Streaming:
            match = streamingRule(data);
            break;
        // Already returned above by the hasTypedEvents check; listed so the switch names every
        // enumerator.
        case PluginKind::TextRoom:
        case PluginKind::EchoTest:
            break;
    }
    if (!match) {
        return outcome;
    }
    if (match->error) {
        // The error's source name is the last dot-separated part of the plugin id: for Sip,
        // "janus.plugin.sip" gives "sip". fromMap reads the same data object the rule matched.
        outcome.error = JanusError::fromMap(data, pluginIdOf(kind).section(QLatin1Char('.'), -1));
        return outcome;
    }
    // The typed object is attached to the parsed event's plugin data, and then the whole
    // TypedEvent, jsep included, becomes the outcome.
    typed.event.plugindata->typed = match->typed;
    outcome.event = typed;
    return outcome;
}

}  // namespace relvane
