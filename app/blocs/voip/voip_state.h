#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <utility>

#include "models/call/app_call_data.h"
#include "relvane/events/audiobridge_events.h"

// The call engine's own phase of a call. Never persisted: after a start it is idle.
class VoipCallState {
public:
    enum class Phase { idle, ringing, connecting, inCall, ended };

    static VoipCallState idle() { return VoipCallState(Phase::idle, std::nullopt); }
    static VoipCallState ringing(AppCallData callData) { return VoipCallState(Phase::ringing, std::move(callData)); }
    static VoipCallState connecting(AppCallData callData) {
        return VoipCallState(Phase::connecting, std::move(callData));
    }
    static VoipCallState inCall(AppCallData callData) { return VoipCallState(Phase::inCall, std::move(callData)); }
    static VoipCallState ended(AppCallData lastCall) { return VoipCallState(Phase::ended, std::move(lastCall)); }

    Phase phase() const { return phase_; }
    // The call of the phase: the live call, or the last call once ended.
    const std::optional<AppCallData> &call() const { return call_; }
    // The call while it rings, connects or runs.
    std::optional<AppCallData> liveCall() const;

    // "idle", "ringing", "connecting", "inCall", "ended".
    static QString phaseName(Phase phase);
    // The phase and the call's uuid; never the call's secrets.
    QString toString() const;

    bool operator==(const VoipCallState &) const = default;

private:
    VoipCallState(Phase phase, std::optional<AppCallData> call) : phase_(phase), call_(std::move(call)) {}

    Phase phase_;
    std::optional<AppCallData> call_;
};

struct VoipState {
    // The AudioBridge room's participants by id in text form.
    QMap<QString, relvane::AudioBridgeParticipants> participants;
    VoipCallState callState = VoipCallState::idle();

    // True while nothing has been accepted yet: idle or ringing.
    bool isLocal() const;
    bool isRinging() const { return callState.phase() == VoipCallState::Phase::ringing; }

    QString toString() const;

    template <typename Change>
    VoipState with(Change &&change) const {
        VoipState copy = *this;
        std::forward<Change>(change)(copy);
        return copy;
    }

    bool operator==(const VoipState &) const = default;
};
