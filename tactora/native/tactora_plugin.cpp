#include "tactora_plugin.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVariantMap>

#include "engine/event_channel.h"
#include "engine/handed_over.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

Q_LOGGING_CATEGORY(lcTactora, "tactora")

namespace tactora_native {

TactoraPlugin::~TactoraPlugin() = default;

TactoraMethodHandler &TactoraPlugin::methods() {
    if (!methods_) {
        device_ = X11InputDevice::open();
        if (!device_ || !device_->available()) {
            qCWarning(lcTactora) << "synthetic input is unavailable: no X11 session with the XTEST extension";
        }
        methods_ = std::make_unique<TactoraMethodHandler>(device_.get(), clock_);
    }
    return *methods_;
}

void TactoraPlugin::handle(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
    const PluginAnswer answer = methods().handle(call.method, call.arguments);
    switch (answer.kind) {
        case PluginAnswer::Kind::value:
            result->success(answer.value);
            break;
        case PluginAnswer::Kind::error:
            result->error(answer.code, answer.message);
            break;
        case PluginAnswer::Kind::notImplemented:
            result->notImplemented();
            break;
    }
}

void TactoraStreamHandler::onListen(std::shared_ptr<engine::EventSink> sink) {
    eventSink_ = std::move(sink);
    eventSink_->success(QVariantMap{{QStringLiteral("event"), QStringLiteral("onServiceConnected")}});
}

void TactoraStreamHandler::onCancel() {
    eventSink_.reset();
}

void TactoraPlugin::registerWith(engine::PluginRegistrar &registrar) {
    auto plugin = std::make_shared<TactoraPlugin>();
    auto streams = std::make_shared<TactoraStreamHandler>();

    engine::MethodChannel methods(registrar.messenger(), QString::fromLatin1(kMethodChannelName));
    methods.setMethodCallHandler(
        [plugin](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            plugin->handle(call, std::move(result));
        });

    engine::EventChannel events(registrar.messenger(), QString::fromLatin1(kEventChannelName));
    events.setStreamHandler(engine::EventChannel::StreamHandler{
        [streams](const QVariant &, std::shared_ptr<engine::EventSink> sink) -> std::optional<engine::MethodResponse> {
            streams->onListen(std::move(sink));
            return std::nullopt;
        },
        [streams](const QVariant &) -> std::optional<engine::MethodResponse> {
            streams->onCancel();
            return std::nullopt;
        },
    });

    // Quitting must not wait for a long press to run its course: the gesture in
    // progress finishes at once and the queued commands are dropped with the thread.
    if (auto *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, registrar.context(),
                         engine::HandedOver([plugin] { plugin->interrupt(); }), Qt::DirectConnection);
    }
}

}  // namespace tactora_native

void registerTactoraPlugin(engine::PluginRegistry &registry) {
    engine::PluginRegistrar *registrar = registry.registrarForPlugin(
        QString::fromLatin1(tactora_native::kPluginName), engine::ThreadPolicy::dedicatedThread,
        QString::fromLatin1(tactora_native::kPluginThreadName));
    if (registrar == nullptr) {
        qCWarning(lcTactora) << "the input plug-in was registered after the engine shut down";
        return;
    }
    tactora_native::TactoraPlugin::registerWith(*registrar);
}
