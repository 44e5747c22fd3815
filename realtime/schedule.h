#pragma once

#include <QtGlobal>

#include <chrono>

namespace realtime {

// Waits derived from values the server sends. They arrive as whole seconds in
// 32 bits, so each is bounded before it becomes a timer.
namespace schedule {

// Longest token life taken as given; longer ones are refreshed after this.
constexpr std::chrono::seconds kMaxTokenTtl = std::chrono::hours(24 * 365);
// Longest refresh lead: a token is refreshed at most this long before it expires...
constexpr std::chrono::seconds kMaxRefreshLead = std::chrono::seconds(60);
// ...and at the latest when this share of its life has passed.
constexpr int kRefreshAtPercent = 80;
// Longest ping interval taken as given: a server that announces more still gets
// a dead connection noticed within this (plus the allowance).
constexpr std::chrono::seconds kMaxPingInterval = std::chrono::hours(1);

// When to refresh a token that lives `ttlSeconds` from now: ahead of its expiry,
// so that fetching and sending the new one fit before the server closes.
std::chrono::milliseconds refreshDelay(quint32 ttlSeconds);

// How long the connection may stay silent before it counts as dead; zero when the
// server sends no pings (interval 0).
std::chrono::milliseconds pingWatchdog(quint32 pingSeconds, std::chrono::milliseconds allowance);

}  // namespace schedule
}  // namespace realtime
