#pragma once

#include <QString>

#include <functional>

// The throttled debug outlet of the platform layer, used by start-up, desktop and plug-in API code:
// lines are written in order, at most about 12 KiB per second; the rest waits for the next second.
// What waits is bounded: lines beyond the bound are dropped, and one line says how many.
namespace DebugPrint {

void print(const QString &message);

// Tests capture lines here; an empty function restores standard output.
void setSink(std::function<void(const QString &)> sink);

// At most this many characters wait to be written.
inline constexpr qsizetype kMaxPendingChars = 32 * 1024;
// Characters waiting now (for tests and diagnostics).
qsizetype pendingChars();

}  // namespace DebugPrint

inline void debugPrint(const QString &message) {
    DebugPrint::print(message);
}
