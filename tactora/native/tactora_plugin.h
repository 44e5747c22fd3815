#pragma once

#include <memory>

#include "gesture_clock.h"
#include "method_handler.h"
#include "tactora_registration.h"
#include "x11_input_device.h"

namespace engine {
class EventSink;
class MethodResult;
class PluginRegistrar;
struct MethodCall;
}  // namespace engine

namespace tactora_native {

inline constexpr auto kMethodChannelName = "com.tarnwick.tactora";
inline constexpr auto kEventChannelName = "com.tarnwick.tactora/events";
inline constexpr auto kPluginName = "TactoraPlugin";
inline constexpr auto kPluginThreadName = "platform";

// The input plug-in behind the method channel. Lives as long as its channel handler
// and runs on the registrar's thread only; its X connection is opened there, at the
// first call.
class TactoraPlugin {
public:
    TactoraPlugin() = default;
    ~TactoraPlugin();
    TactoraPlugin(const TactoraPlugin &) = delete;
    TactoraPlugin &operator=(const TactoraPlugin &) = delete;

    // Serves both channels on the registrar's messenger.
    static void registerWith(engine::PluginRegistrar &registrar);

    void handle(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);

    // Cuts the pauses of the gesture in progress and of every later one short (any
    // thread), so that the plug-in's thread can stop at once.
    void interrupt() { clock_.interrupt(); }

private:
    TactoraMethodHandler &methods();

    InterruptibleClock clock_;
    std::unique_ptr<X11InputDevice> device_;
    std::unique_ptr<TactoraMethodHandler> methods_;
};

// The event channel's listener bookkeeping: one "onServiceConnected" event per listen.
class TactoraStreamHandler {
public:
    void onListen(std::shared_ptr<engine::EventSink> sink);
    void onCancel();

private:
    std::shared_ptr<engine::EventSink> eventSink_;
};

}  // namespace tactora_native
