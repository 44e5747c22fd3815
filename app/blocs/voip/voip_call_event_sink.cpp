/*
 * Adapts the call event interface to the two cubits: call records are parsed as AppCallData and
 * become VoipCubit events, call-screen visibility goes to CallCubit, and the local and ringing
 * flags are read from VoipCubit's current state.
 */
#include "blocs/voip/voip_call_event_sink.h"

#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"

VoipCallEventSink::VoipCallEventSink(VoipCubit &voipCubit, CallCubit &callCubit)
    : voipCubit_(voipCubit), callCubit_(callCubit) {}

bool VoipCallEventSink::isCallRecord(const QJsonObject &callData) const {
    // Accepts the payload when AppCallData can parse it, the same check that addIncomingCall
    // depends on.
    return AppCallData::tryFromJson(callData).has_value();
}

void VoipCallEventSink::canShowCallScreen(bool value) {
    callCubit_.canShowCallScreen(value);
}

void VoipCallEventSink::addIncomingCall(const QJsonObject &callData) {
    // Throws ChatRecordError for a payload that isCallRecord() refuses.
    voipCubit_.add(VoipEvents::IncomingCall{AppCallData::fromJson(callData)});
}

bool VoipCallEventSink::isLocal() const {
    return voipCubit_.state().isLocal();
}

bool VoipCallEventSink::isRinging() const {
    return voipCubit_.state().isRinging();
}

void VoipCallEventSink::addCallEnded(bool isLocal, bool notifyBackend, std::optional<QString> callId) {
    // An absent callId is passed on as it is.
    voipCubit_.add(VoipEvents::CallEnded{isLocal, notifyBackend, std::move(callId)});
}
