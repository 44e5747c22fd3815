#pragma once

#include <QString>

#include <functional>

#include "engine/method_types.h"

namespace engine {
class PluginRegistry;
}

// What the permissions channel asks of this machine. system() is the real one; tests
// replace single parts.
struct PermissionsHost {
    std::function<bool()> hasAudioCaptureDevice;         // the microphone counts as granted
    std::function<bool(const QString &key)> flagExists;  // one-shot flags in the keychain
    std::function<void(const QString &key)> setFlag;
    std::function<void(const QString &pane)> openSettingsPane;

    static PermissionsHost system();
};

// Answers the permissions channel "com.velmora/permissions". On this platform no
// permission prompt exists: the microphone is granted exactly when a capture device
// exists, and asking for it without one opens the desktop's sound settings.
class PermissionsPlugin {
public:
    static constexpr const char *kPluginName = "PermissionsPlugin";

    explicit PermissionsPlugin(PermissionsHost host) : host_(std::move(host)) {}

    // Answers one call (it may block on the keychain or the sound server).
    engine::MethodResponse handle(const engine::MethodCall &call);

private:
    PermissionsHost host_;
};

// Registers the channel's handler on the registry's serial worker, where the keychain's
// other calls run too (they block, so never on the GUI thread).
void registerPermissionsPlugin(engine::PluginRegistry &registry, PermissionsHost host = PermissionsHost::system());
