/*
 * Holds the one window-side RemoteControlPrompts pointer that install sets and installed returns.
 */
#include "remote_control/consent/remote_control_prompts.h"

namespace {
RemoteControlPrompts *installedPrompts = nullptr;
}

RemoteControlPrompts *RemoteControlPrompts::installed() {
    return installedPrompts;
}

void RemoteControlPrompts::install(RemoteControlPrompts *prompts) {
    installedPrompts = prompts;
}
