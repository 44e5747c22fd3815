#include "data/secure/secure_kv_storage.h"

#include "data/secure/mac_keychain_mode.h"
#include "engine/host_messenger.h"
#include "engine/method_channel.h"
#include "secure_storage_channel.h"

namespace {}  // namespace

SecureStorageException::SecureStorageException(QString code, QString message, QVariant details)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

SecureKvStorage::SecureKvStorage(engine::BinaryMessenger *messenger, KeychainOptions options)
    : channel_(messenger != nullptr
                   ? std::make_unique<engine::MethodChannel>(messenger, QLatin1String(SecureStorageChannel::kName))
                   : nullptr),
      options_(std::move(options)) {}

SecureKvStorage::~SecureKvStorage() = default;

SecureKvStorage &SecureKvStorage::instance() {
    static SecureKvStorage shared(engine::hostMessenger(), MacKeychainMode::macOptions());
    return shared;
}

void SecureKvStorage::fail(const SecureStorageException &failure) const {
    if (failureListener_ && failure.code() != QLatin1String(SecureStorageChannel::Error::missingParameter)) {
        failureListener_(failure);
    }
    throw failure;
}

QCoro::Task<QVariant> SecureKvStorage::call(const char *method, QVariantMap arguments) {
    if (!channel_) {
        fail(SecureStorageException(QLatin1String(SecureStorageException::kNoPlugin),
                                    QStringLiteral("no channel to the keychain plugin")));
    }
    arguments.insert(QLatin1String(SecureStorageChannel::Arg::options), options_.toChannelMap());
    const QString name = QLatin1String(method);
    QCoro::Task<engine::MethodResponse> pending = channel_->invokeMethod(name, arguments);
    const engine::MethodResponse response = co_await std::move(pending);
    switch (response.kind) {
        case engine::MethodResponse::Kind::success:
            co_return response.value;
        case engine::MethodResponse::Kind::error:
            fail(SecureStorageException(response.errorCode, response.errorMessage, response.errorDetails));
        case engine::MethodResponse::Kind::notImplemented:
            break;
    }
    fail(
        SecureStorageException(QLatin1String(SecureStorageException::kNoPlugin),
                               QStringLiteral("the keychain plugin does not answer \"") + name + QStringLiteral("\"")));
}

// Each call is made into a named task before it is awaited: g++ 12 mishandles some
// temporaries inside a co_await expression.
QCoro::Task<std::optional<QString>> SecureKvStorage::read(QString key) {
    const QVariantMap arguments{{QLatin1String(SecureStorageChannel::Arg::key), key}};
    QCoro::Task<QVariant> pending = call(SecureStorageChannel::Method::read, arguments);
    const QVariant value = co_await std::move(pending);
    if (value.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return std::optional<QString>(value.toString());
}

QCoro::Task<void> SecureKvStorage::write(QString key, QString value) {
    const QVariantMap arguments{{QLatin1String(SecureStorageChannel::Arg::key), key},
                                {QLatin1String(SecureStorageChannel::Arg::value), value}};
    QCoro::Task<QVariant> pending = call(SecureStorageChannel::Method::write, arguments);
    co_await std::move(pending);
}

QCoro::Task<void> SecureKvStorage::remove(QString key) {
    const QVariantMap arguments{{QLatin1String(SecureStorageChannel::Arg::key), key}};
    QCoro::Task<QVariant> pending = call(SecureStorageChannel::Method::remove, arguments);
    co_await std::move(pending);
}
