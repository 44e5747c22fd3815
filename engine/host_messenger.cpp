#include "engine/host_messenger.h"

namespace engine {

namespace {
BinaryMessenger *g_hostMessenger = nullptr;
}  // namespace

BinaryMessenger *hostMessenger() {
    return g_hostMessenger;
}

void setHostMessenger(BinaryMessenger *messenger) {
    g_hostMessenger = messenger;
}

}  // namespace engine
