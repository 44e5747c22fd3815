#pragma once

namespace engine {

class BinaryMessenger;

// The messenger of the host's engine, set once by the application's entry point and read
// by every service that talks to a host channel (secure storage, permissions, input).
// Null until set; a service then fails its calls as it does without a channel.
BinaryMessenger *hostMessenger();
void setHostMessenger(BinaryMessenger *messenger);

}  // namespace engine
