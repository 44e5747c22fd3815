#pragma once

#include <QString>

#include <optional>
#include <variant>

#include "models/call/app_call_data.h"

// The call engine's five events.
namespace VoipEvents {

// An "incoming_call" of a conversation channel, with the call record it carried.
struct IncomingCall {
    AppCallData callData;
};
// The client takes the ringing call.
struct AcceptCall {};
// The client declines the call.
struct RejectCall {
    bool isLocal = true;
    bool notifyBackend = true;
};
// The voice connection is up.
struct CallConnected {};
// The call is over (hung up here or there, accepted elsewhere, or signed out).
struct CallEnded {
    bool isLocal = false;
    bool notifyBackend = false;
    // The call the ending is about, when its sender named one: an ending for another
    // call is ignored.
    std::optional<QString> callId = std::nullopt;
    // Whether the backend's status is reconciled afterwards. Off when another device took
    // the call: forcing "/endCall" would end that device's call.
    bool reconcile = true;
};

}  // namespace VoipEvents

using VoipEvent = std::variant<VoipEvents::IncomingCall, VoipEvents::AcceptCall, VoipEvents::RejectCall,
                               VoipEvents::CallConnected, VoipEvents::CallEnded>;

// "IncomingCall", "AcceptCall", ... for the log.
const char *voipEventName(const VoipEvent &event);
