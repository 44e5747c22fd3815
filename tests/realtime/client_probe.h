#pragma once

#include "realtime/client.h"
#include "realtime/subscription.h"

#include <chrono>

namespace realtime {

// Reads the timers and back-off behind a client and its subscriptions: waits of
// days cannot be watched to the end in a test.
class ClientProbe {
public:
    static int reconnectAttempts(const Client &client) { return client.reconnectBackoff_.attempts(); }
    // -1 ms when no refresh is scheduled.
    static std::chrono::milliseconds refreshDue(const Client &client) { return client.refreshTimer_.remainingTime(); }
    static std::chrono::milliseconds refreshDue(const Subscription &subscription) {
        return subscription.refreshTimer_.remainingTime();
    }
    // -1 ms when the ping watchdog is off.
    static std::chrono::milliseconds pingDue(const Client &client) {
        return client.pingTimer_.isActive() ? std::chrono::milliseconds(client.pingTimer_.remainingTime())
                                            : std::chrono::milliseconds(-1);
    }
};

}  // namespace realtime
