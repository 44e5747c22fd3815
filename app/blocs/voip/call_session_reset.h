#pragma once

#include <QCoro/QCoroTask>

class CallCubit;
class VoipCubit;

// Sign-out's part of the call state: a running call is ended on the backend while the
// tokens still work and then locally, the per-call real-time client is dropped, the call
// screen forgets the ongoing call, and both persisted states are deleted, the engine's first.
QCoro::Task<void> endCallStateForSignOut(VoipCubit &voipCubit, CallCubit &callCubit);
