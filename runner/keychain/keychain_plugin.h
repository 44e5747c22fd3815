#pragma once

#include <QString>

#include <memory>

#include "engine/method_types.h"

namespace engine {
class EventSink;
class PluginRegistry;
}  // namespace engine

// The host's secure-storage plugin: answers the secure-storage channel from the user's
// keychain (the Secret Service). Its handler runs on the registry's serial worker
// thread, so keychain calls never overlap, run in arrival order and never block the GUI
// thread; the engine hands each answer back to the caller's thread.
class KeychainPlugin {
public:
    static constexpr const char *kPluginName = "SecureStoragePlugin";

    // Answers one call (blocking: call it on the worker thread).
    engine::MethodResponse handle(const engine::MethodCall &call);

    // The availability event channel: listened to, it keeps the sink but never sends.
    void setAvailabilitySink(std::shared_ptr<engine::EventSink> sink) { availabilitySink_ = std::move(sink); }

private:
    std::shared_ptr<engine::EventSink> availabilitySink_;
};

// Registers the plugin's method channel and its event channel (same name + "/events").
void registerKeychainPlugin(engine::PluginRegistry &registry);
