#pragma once

#include <QJsonObject>

#include <optional>

#include "relvane/events/janus_event.h"

namespace relvane {

enum class PluginKind { AudioBridge, VideoRoom, TextRoom, VideoCall, Streaming, Sip, EchoTest };

// The gateway's plugin id of a handle kind ("janus.plugin.audiobridge", ...).
QString pluginIdOf(PluginKind kind);
// Whether the kind turns its events into typed events (TextRoom and EchoTest do not).
bool hasTypedEvents(PluginKind kind);

// What the rules of a handle kind make of one message addressed to the handle: nothing (no
// plugin data, or no rule matched), a typed event, or a plugin error.
struct TypedEventOutcome {
    std::optional<TypedEvent> event;
    std::optional<JanusError> error;
    bool isDropped() const { return !event && !error; }
};

// Throws EventParseError when a member the matching class reads has the wrong JSON type.
TypedEventOutcome classifyPluginEvent(PluginKind kind, const QJsonObject &message,
                                      const std::optional<SessionDescription> &jsep);

}  // namespace relvane
