#pragma once

// Where the running program answers on the session bus: a second start asks the owner of
// this name to show its window ("org.freedesktop.Application" Activate) and ends.
namespace SingleInstanceBus {

inline constexpr const char *kApplicationId = "com.velmora.Velmora";
inline constexpr const char *kObjectPath = "/com/velmora/Velmora";
inline constexpr const char *kInterface = "org.freedesktop.Application";

}  // namespace SingleInstanceBus
