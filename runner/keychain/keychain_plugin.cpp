#include "keychain_plugin.h"

#include <QStringDecoder>
#include <QVariantMap>

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "keychain_query_parameters.h"
#include "secret_service_keychain.h"
#include "secure_storage_channel.h"

namespace {

namespace Method = SecureStorageChannel::Method;
using engine::MethodResponse;

MethodResponse missingParameter(const char *message) {
    return MethodResponse::error(QLatin1String(SecureStorageChannel::Error::missingParameter), QLatin1String(message));
}

MethodResponse unexpectedResult(const KeychainFailure &failure) {
    const QString message = failure.message.isEmpty()
                                ? QStringLiteral("Unknown security result code: %1").arg(failure.status)
                                : QStringLiteral("Code: %1, Message: %2").arg(failure.status).arg(failure.message);
    return MethodResponse::error(QLatin1String(SecureStorageChannel::Error::unexpectedResult), message,
                                 QVariant(static_cast<int>(failure.status)));
}

// "containsKey" reports the system message alone.
MethodResponse unexpectedContainsResult(const KeychainFailure &failure) {
    const QString message = failure.message.isEmpty()
                                ? QStringLiteral("Unknown security result code: %1").arg(failure.status)
                                : failure.message;
    return MethodResponse::error(QLatin1String(SecureStorageChannel::Error::unexpectedResult), message,
                                 QVariant(static_cast<int>(failure.status)));
}

// Secrets are UTF-8 text; anything else reads as absent.
QVariant textOrNull(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? QVariant() : QVariant(text);
}

QString labelFor(const KeychainQueryParameters &p) {
    if (p.itemLabel) {
        return *p.itemLabel;
    }
    return SecretServiceKeychain::itemLabel(*p.key);
}

MethodResponse read(const KeychainQueryParameters &p) {
    const auto result = SecretServiceKeychain::read(p.itemQuery());
    if (!result.ok()) {
        return unexpectedResult(result.failure());
    }
    return MethodResponse::success(result.value() ? textOrNull(*result.value()) : QVariant());
}

MethodResponse write(const KeychainQueryParameters &p) {
    const auto result = SecretServiceKeychain::write(p.itemQuery(), p.value->toUtf8(), "text/plain", labelFor(p));
    return result.ok() ? MethodResponse::success() : unexpectedResult(result.failure());
}

MethodResponse remove(const KeychainQueryParameters &p, bool everyKey) {
    const auto result = SecretServiceKeychain::remove(p.itemQuery(!everyKey));
    return result.ok() ? MethodResponse::success() : unexpectedResult(result.failure());
}

MethodResponse readAll(const KeychainQueryParameters &p) {
    const auto result = SecretServiceKeychain::readAll(p.itemQuery());
    if (!result.ok()) {
        return unexpectedResult(result.failure());
    }
    QVariantMap entries;
    for (const KeychainEntry &entry : result.value()) {
        const QVariant text = textOrNull(entry.secret);
        if (!text.isNull()) {
            entries.insert(entry.account, text);
        }
    }
    return MethodResponse::success(entries);
}

MethodResponse containsKey(const KeychainQueryParameters &p) {
    const auto result = SecretServiceKeychain::contains(p.itemQuery());
    return result.ok() ? MethodResponse::success(result.value()) : unexpectedContainsResult(result.failure());
}

}  // namespace

engine::MethodResponse KeychainPlugin::handle(const engine::MethodCall &call) {
    const QString &method = call.method;
    if (method == QLatin1String(Method::isProtectedDataAvailable)) {
        // The keychain's data is available while its default collection is unlocked.
        const auto result = SecretServiceKeychain::isDefaultCollectionUnlocked();
        return MethodResponse::success(result.ok() && result.value());
    }
    const bool known = method == QLatin1String(Method::read) || method == QLatin1String(Method::write) ||
                       method == QLatin1String(Method::remove) || method == QLatin1String(Method::removeAll) ||
                       method == QLatin1String(Method::readAll) || method == QLatin1String(Method::containsKey);
    if (!known) {
        return MethodResponse::notImplemented();
    }

    const KeychainQueryParameters p = KeychainQueryParameters::parse(call.arguments);
    if (method == QLatin1String(Method::read) && !p.key) {
        return missingParameter("read requires key parameter");
    }
    if (method == QLatin1String(Method::write) && (!p.key || !p.value)) {
        return missingParameter("write requires key and value parameters");
    }
    if (method == QLatin1String(Method::remove) && !p.key) {
        return missingParameter("delete requires key parameter");
    }
    if (method == QLatin1String(Method::containsKey) && !p.key) {
        return missingParameter("containsKey requires key parameter");
    }
    if (const std::optional<QString> contradiction = p.contradiction()) {
        return unexpectedResult({KeychainStatus::invalidParameters, *contradiction});
    }

    if (method == QLatin1String(Method::read)) {
        return read(p);
    }
    if (method == QLatin1String(Method::write)) {
        return write(p);
    }
    if (method == QLatin1String(Method::remove)) {
        return remove(p, false);
    }
    if (method == QLatin1String(Method::removeAll)) {
        return remove(p, true);
    }
    if (method == QLatin1String(Method::readAll)) {
        return readAll(p);
    }
    return containsKey(p);
}

void registerKeychainPlugin(engine::PluginRegistry &registry) {
    engine::PluginRegistrar *registrar =
        registry.registrarForPlugin(QLatin1String(KeychainPlugin::kPluginName), engine::ThreadPolicy::serialWorker);
    if (registrar == nullptr) {
        return;  // the registry is shutting down
    }
    auto plugin = std::make_shared<KeychainPlugin>();
    const QString name = QLatin1String(SecureStorageChannel::kName);

    // The handlers stay registered after these channel objects go away.
    engine::MethodChannel methods(registrar->messenger(), name);
    methods.setMethodCallHandler(
        [plugin](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
            result->respond(plugin->handle(call));
        });

    engine::EventChannel events(registrar->messenger(), name + QLatin1String(SecureStorageChannel::kEventsSuffix));
    events.setStreamHandler({
        [plugin](const QVariant &, std::shared_ptr<engine::EventSink> sink) -> std::optional<engine::MethodResponse> {
            plugin->setAvailabilitySink(std::move(sink));
            return std::nullopt;
        },
        [plugin](const QVariant &) -> std::optional<engine::MethodResponse> {
            plugin->setAvailabilitySink(nullptr);
            return std::nullopt;
        },
    });
}
