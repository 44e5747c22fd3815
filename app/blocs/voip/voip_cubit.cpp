#include "blocs/voip/voip_cubit.h"

#include "core/hydrated_storage.h"
#include "utils/debug_print.h"

#include <type_traits>

namespace {

// Only phases and uuids reach the log: the call record also holds the gateway secrets.
void log(const QString &message) {
    debugPrint(QStringLiteral("[VoipCubit] ") + message);
}

}  // namespace

VoipCubit::VoipCubit(QObject *parent) : HydratedCubit<VoipState>(kStorageKey, VoipState{}, parent) {
    hydrate();
}

std::optional<VoipState> VoipCubit::fromJson(const QJsonObject &) const {
    log(QStringLiteral("fromJson — coerce to idle (call state rebuilt from CallEventQueue)"));
    return VoipState{};
}

QCoro::Task<void> VoipCubit::clearStorage() {
    if (HydratedStorage *storage = HydratedStorage::instance()) {
        co_await storage->remove(kStorageKey);
    }
}

void VoipCubit::add(const VoipEvent &event) {
    log(QStringLiteral("event ") + QString::fromLatin1(voipEventName(event)) + QStringLiteral(" callState=") +
        state().callState.toString());
    std::visit(
        [this](const auto &e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, VoipEvents::IncomingCall>) {
                onIncomingCall(e);
            } else if constexpr (std::is_same_v<E, VoipEvents::AcceptCall>) {
                onAcceptCall();
            } else if constexpr (std::is_same_v<E, VoipEvents::RejectCall>) {
                onRejectCall();
            } else if constexpr (std::is_same_v<E, VoipEvents::CallConnected>) {
                onCallConnected();
            } else {
                onCallEnded();
            }
        },
        event);
}

void VoipCubit::onIncomingCall(const VoipEvents::IncomingCall &event) {
    const std::optional<AppCallData> live = state().callState.liveCall();
    if (live && live->uuid == event.callData.uuid) {
        log(QStringLiteral("Duplicate incoming call ignored"));
        return;
    }
    if (live) {
        log(QStringLiteral("Incoming call ") + event.callData.uuid + QStringLiteral(" ignored; live call ") +
            live->uuid + QStringLiteral(" is already active"));
        return;
    }
    emit({VoipCallState::ringing(event.callData.withCallStatus(CallStatus::ringing))});
}

void VoipCubit::onAcceptCall() {
    const VoipCallState &phase = state().callState;
    if (phase.phase() != VoipCallState::Phase::ringing) {
        log(QStringLiteral("accept ignored: not ringing"));
        return;
    }
    emit({VoipCallState::connecting(phase.call()->withCallStatus(CallStatus::connecting))});
}

void VoipCubit::onRejectCall() {
    if (!state().callState.liveCall()) {
        log(QStringLiteral("reject ignored: no live call"));
        return;
    }
    emit({VoipCallState::idle()});
}

void VoipCubit::onCallConnected() {
    const VoipCallState &phase = state().callState;
    if (phase.phase() != VoipCallState::Phase::connecting) {
        return;
    }
    emit({VoipCallState::inCall(phase.call()->withCallStatus(CallStatus::connected))});
}

void VoipCubit::onCallEnded() {
    const std::optional<AppCallData> live = state().callState.liveCall();
    if (!live) {
        log(QStringLiteral("Call ended ignored: no active call"));
        return;
    }
    emit({VoipCallState::ended(*live)});
    emit({VoipCallState::idle()});
    log(QStringLiteral("Call ended → idle"));
}
