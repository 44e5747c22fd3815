#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

#include "data/secure/keychain_options.h"

class SecureKvStorage;
class SecureStorageException;

// Chooses, once per process, how the secure store's items are kept: the start-up probe
// writes, reads back and deletes one item with the data-protection keychain requested;
// when that works, every store built afterwards requests it too. The probe has its own
// time cap, so a keychain that waits on an unlock prompt cannot stall start-up; when the
// cap strikes, the legacy choice stands (and a late answer changes nothing).
class MacKeychainMode {
public:
    static constexpr const char *kAccountName = "flutter_secure_storage_service";
    static constexpr const char *kAccessibility = "unlocked";
    static constexpr const char *kProbeKey = "__velmora_dpk_probe__";
    static constexpr std::chrono::milliseconds kDefaultProbeCap{3000};

    // Runs the probe with the default messenger's store; later calls return at once.
    // `onFailure` hears a keychain failure of the probe, also one that comes after the
    // probe stopped waiting (the user declined the keyring's question).
    static QCoro::Task<void> detect(std::function<void(const SecureStorageException &)> onFailure = {});

    // The options of every store of the application logic, as they are now.
    static KeychainOptions macOptions();

    static bool probed();
    static bool usesDataProtectionKeychain();
    // False when the probe gave up waiting: the keyring is busy, most likely asking the
    // user a question, and will keep later calls waiting as long.
    static bool keyringAnswered();

    // For tests: the probe's store and cap, and a fresh process state.
    static void setProbeStoreForTesting(std::shared_ptr<SecureKvStorage> store);
    static void setProbeCapForTesting(std::chrono::milliseconds cap);
    static void resetForTesting();

    // The fixed options of the probe's store.
    static KeychainOptions probeOptions();
};
