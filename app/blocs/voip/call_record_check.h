#pragma once

#include <QString>

#include <optional>

#include "blocs/voip/voip_ports.h"
#include "models/call/app_call_data.h"

// Whether a call record carries what its voice connection needs: a gateway address with
// the scheme ws or wss and a host, a PIN and a token. The reason names the broken part,
// never its value.
std::optional<QString> callRecordProblem(const AppCallData &call);

// The voice parameters of a record (missing texts empty).
VoiceCallParams voiceParamsOf(const AppCallData &call);
