#pragma once

#include <QString>

#include <functional>

// The throttled debug outlet of the platform layer, used by start-up, desktop and plug-in API code: lines are written in
// order, at most about 12 KiB per second; the rest waits for the next second.
namespace DebugPrint {

void print(const QString &message);

// Tests capture lines here; an empty function restores standard output.
void setSink(std::function<void(const QString &)> sink);

}  // namespace DebugPrint

inline void debugPrint(const QString &message) { DebugPrint::print(message); }
