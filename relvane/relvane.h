#pragma once

// The gateway client library in one include.
#include "relvane/core/janus_logger.h"
#include "relvane/core/scheduler.h"
#include "relvane/events/audiobridge_events.h"
#include "relvane/events/janus_event.h"
#include "relvane/events/schema_events.h"
#include "relvane/events/typed_event_rules.h"
#include "relvane/events/videoroom_events.h"
#include "relvane/plugin/janus_plugin.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/stats/network_quality.h"
#include "relvane/transport/janus_transport_error.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "relvane/webrtc/peer_connection.h"
