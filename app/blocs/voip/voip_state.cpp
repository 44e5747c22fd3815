#include "blocs/voip/voip_state.h"

#include "blocs/voip/voip_event.h"

std::optional<AppCallData> VoipCallState::liveCall() const {
    switch (phase_) {
        case Phase::ringing:
        case Phase::connecting:
        case Phase::inCall:
            return call_;
        case Phase::idle:
        case Phase::ended:
            break;
    }
    return std::nullopt;
}

QString VoipCallState::phaseName(Phase phase) {
    switch (phase) {
        case Phase::idle:
            return QStringLiteral("idle");
        case Phase::ringing:
            return QStringLiteral("ringing");
        case Phase::connecting:
            return QStringLiteral("connecting");
        case Phase::inCall:
            return QStringLiteral("inCall");
        case Phase::ended:
            return QStringLiteral("ended");
    }
    return QStringLiteral("idle");
}

QString VoipCallState::toString() const {
    QString text = QStringLiteral("VoipCallState.") + phaseName(phase_);
    if (call_) {
        text += QStringLiteral("(") + call_->uuid + QStringLiteral(")");
    }
    return text;
}

bool VoipState::isLocal() const {
    return callState.phase() == VoipCallState::Phase::idle || callState.phase() == VoipCallState::Phase::ringing;
}

QString VoipState::toString() const {
    return QStringLiteral("VoipState(callState: ") + callState.toString() + u')';
}

const char *voipEventName(const VoipEvent &event) {
    static constexpr const char *names[] = {"IncomingCall", "AcceptCall", "RejectCall", "CallConnected", "CallEnded"};
    return names[event.index()];
}
