#pragma once

#include <QCoro/QCoroTask>

class CallCubit;
class VoipCubit;

// Sign-out's part of the call state: the engine is told the call ended (without a word
// to the backend), the call screen forgets the ongoing call, and both persisted states
// are deleted, the engine's first.
QCoro::Task<void> endCallStateForSignOut(VoipCubit &voipCubit, CallCubit &callCubit);
