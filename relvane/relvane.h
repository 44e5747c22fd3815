#pragma once

// The gateway client library in one include.
#include "core/janus_logger.h"
#include "core/scheduler.h"
#include "events/audiobridge_events.h"
#include "events/janus_event.h"
#include "events/schema_events.h"
#include "events/typed_event_rules.h"
#include "events/videoroom_events.h"
#include "plugin/janus_plugin.h"
#include "plugin/plugin_kinds.h"
#include "session/janus_client.h"
#include "session/janus_session.h"
#include "stats/network_quality.h"
#include "transport/janus_transport_error.h"
#include "transport/websocket_janus_transport.h"
#include "webrtc/peer_connection.h"
