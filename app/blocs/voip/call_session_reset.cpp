/*
 * Clears the call state on sign-out in a fixed order: the engine ends the call, the call screen
 * drops the ongoing call and hides, then each cubit's storage is cleared.
 */
#include "blocs/voip/call_session_reset.h"

#include "blocs/call/call_cubit.h"
#include "blocs/voip/voip_cubit.h"

QCoro::Task<void> endCallStateForSignOut(VoipCubit &voipCubit, CallCubit &callCubit) {
    co_await voipCubit.endCallForSignOut();
    callCubit.emit(callCubit.state().withOngoingCall(std::nullopt).withShowCallScreen(false));
    co_await voipCubit.clearStorage();
    co_await callCubit.clearStorage();
}
