#pragma once

#include "blocs/chat/chat_ports.h"

class CallCubit;
class VoipCubit;

// The call engine as the chat engine hands it the call events of conversation channels.
class VoipCallEventSink : public CallEventSink {
public:
    VoipCallEventSink(VoipCubit &voipCubit, CallCubit &callCubit);

    bool isCallRecord(const QJsonObject &callData) const override;
    void canShowCallScreen(bool value) override;
    void addIncomingCall(const QJsonObject &callData) override;
    bool isLocal() const override;
    bool isRinging() const override;
    void addCallEnded(bool isLocal, bool notifyBackend, std::optional<QString> callId) override;

private:
    VoipCubit &voipCubit_;
    CallCubit &callCubit_;
};
