#include "data/secure/mac_keychain_mode.h"

#include <exception>
#include <memory>
#include <optional>

#include "core/time_cap.h"
#include "data/secure/secure_kv_storage.h"
#include "engine/debug_print.h"
#include "engine/host_messenger.h"

namespace {

struct ModeState {
    bool probed = false;
    bool usesDataProtectionKeychain = false;
    bool answered = true;
    std::chrono::milliseconds cap = MacKeychainMode::kDefaultProbeCap;
    std::shared_ptr<SecureKvStorage> probeStore;  // tests only
};

ModeState &state() {
    static ModeState s;
    return s;
}

const QString kFallbackPrefix = QStringLiteral(
    "[MacKeychainMode] Data Protection Keychain unavailable, falling back to legacy keychain "
    "(expect \"Always Allow\" prompts): ");

// Takes the store by value: it must outlive a probe that the cap gave up on.
QCoro::Task<bool> probe(std::shared_ptr<SecureKvStorage> store) {
    const QString key = QLatin1String(MacKeychainMode::kProbeKey);
    const QString expected = QStringLiteral("ok");
    QCoro::Task<void> written = store->write(key, expected);
    co_await std::move(written);
    QCoro::Task<std::optional<QString>> readBack = store->read(key);
    const std::optional<QString> value = co_await std::move(readBack);
    try {
        QCoro::Task<void> removed = store->remove(key);
        co_await std::move(removed);
    } catch (...) {
        // the probe's answer is what was read back; a failed clean-up changes nothing
    }
    co_return value == expected;
}

}  // namespace

KeychainOptions MacKeychainMode::probeOptions() {
    return {QLatin1String(kAccountName), QLatin1String(kAccessibility), false, true};
}

KeychainOptions MacKeychainMode::macOptions() {
    return {QLatin1String(kAccountName), QLatin1String(kAccessibility), false, state().usesDataProtectionKeychain};
}

bool MacKeychainMode::keyringAnswered() {
    return state().answered;
}

bool MacKeychainMode::probed() {
    return state().probed;
}

bool MacKeychainMode::usesDataProtectionKeychain() {
    return state().usesDataProtectionKeychain;
}

QCoro::Task<void> MacKeychainMode::detect(std::function<void(const SecureStorageException &)> onFailure) {
    ModeState &s = state();
    if (s.probed) {
        co_return;
    }
    s.probed = true;
    std::shared_ptr<SecureKvStorage> store =
        s.probeStore ? s.probeStore : std::make_shared<SecureKvStorage>(engine::hostMessenger(), probeOptions());
    if (onFailure) {
        store->setFailureListener(std::move(onFailure));
    }
    try {
        QCoro::Task<std::optional<bool>> capped = TimeCap::within(probe(store), s.cap);
        const std::optional<bool> available = co_await std::move(capped);
        if (!available) {
            state().usesDataProtectionKeychain = false;
            state().answered = false;
            debugPrint(kFallbackPrefix + QStringLiteral("no answer within %1 ms").arg(state().cap.count()));
            co_return;
        }
        state().usesDataProtectionKeychain = *available;
        debugPrint(QStringLiteral("[MacKeychainMode] Data Protection Keychain available: ") +
                   (*available ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception &error) {
        state().usesDataProtectionKeychain = false;
        debugPrint(kFallbackPrefix + QString::fromUtf8(error.what()));
    }
}

void MacKeychainMode::setProbeStoreForTesting(std::shared_ptr<SecureKvStorage> store) {
    state().probeStore = std::move(store);
}

void MacKeychainMode::setProbeCapForTesting(std::chrono::milliseconds cap) {
    state().cap = cap;
}

void MacKeychainMode::resetForTesting() {
    state() = ModeState{};
}
