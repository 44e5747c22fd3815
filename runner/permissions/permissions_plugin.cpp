#include "permissions_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "keychain_flags.h"
#include "permissions_channel.h"
#include "relvane/capture/audio_capture_device.h"
#include "settings_panes.h"

namespace Method = PermissionsChannel::Method;
using engine::MethodResponse;

PermissionsHost PermissionsHost::system() {
    return PermissionsHost{
        [] { return relvane::preferredAudioCaptureDevice().has_value(); },
        [](const QString &key) { return keychainFlagExists(key); },
        [](const QString &key) { keychainFlagSet(key); },
        [](const QString &pane) { SettingsPanes::open(pane); },
    };
}

MethodResponse PermissionsPlugin::handle(const engine::MethodCall &call) {
    const QString &method = call.method;
    const QString setupFlag = QLatin1String(PermissionsChannel::kSetupDialogShownFlag);
    if (method == QLatin1String(Method::checkMicrophone)) {
        return MethodResponse::success(host_.hasAudioCaptureDevice());
    }
    if (method == QLatin1String(Method::requestMicrophone)) {
        if (host_.hasAudioCaptureDevice()) {
            return MethodResponse::success(true);
        }
        host_.openSettingsPane(QLatin1String(PermissionsChannel::Pane::microphone));
        return MethodResponse::success(false);
    }
    if (method == QLatin1String(Method::isSetupDialogShown)) {
        return MethodResponse::success(host_.flagExists(setupFlag));
    }
    if (method == QLatin1String(Method::markSetupDialogShown)) {
        host_.setFlag(setupFlag);
        return MethodResponse::success();
    }
    if (method == QLatin1String(Method::openAccessibilitySettings)) {
        host_.openSettingsPane(QLatin1String(PermissionsChannel::Pane::accessibility));
        return MethodResponse::success();
    }
    if (method == QLatin1String(Method::openMicrophoneSettings)) {
        host_.openSettingsPane(QLatin1String(PermissionsChannel::Pane::microphone));
        return MethodResponse::success();
    }
    if (method == QLatin1String(Method::openScreenRecordingSettings)) {
        host_.openSettingsPane(QLatin1String(PermissionsChannel::Pane::screenCapture));
        return MethodResponse::success();
    }
    return MethodResponse::notImplemented();
}

void registerPermissionsPlugin(engine::PluginRegistry &registry, PermissionsHost host) {
    engine::PluginRegistrar *registrar =
        registry.registrarForPlugin(QLatin1String(PermissionsPlugin::kPluginName), engine::ThreadPolicy::serialWorker);
    if (registrar == nullptr) {
        return;  // the registry is shutting down
    }
    auto plugin = std::make_shared<PermissionsPlugin>(std::move(host));
    // The handler stays registered after this channel object goes away.
    engine::MethodChannel methods(registrar->messenger(), QLatin1String(PermissionsChannel::kName));
    methods.setMethodCallHandler(
        [plugin](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            result->respond(plugin->handle(call));
        });
}
