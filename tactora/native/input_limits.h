#pragma once

#include <QtGlobal>

namespace tactora_native {

// Bounds on what one command may ask for. The commands come from the other party of
// a call; these keep one of them from holding the machine's input for long: a duration,
// and the pauses a command adds up (typed text), stay within maxDurationMs.
namespace InputLimits {
inline constexpr qint64 maxDurationMs = 10'000;
inline constexpr qint64 maxRepeat = 100;
inline constexpr qsizetype maxTextLength = 10'000;  // UTF-16 code units
inline constexpr double maxWheelClicks = 1'000;     // per axis and command
}  // namespace InputLimits

}  // namespace tactora_native
