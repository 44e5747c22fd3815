/*
 * Checks what the keychain plugin and the application code over it do when the session bus leads
 * to no Secret Service. Every keyed plugin method must fail with the same error code and the
 * details -25291, and no error message may contain the value being written. The flag store must
 * ignore writes. On the application side, the Data Protection probe and the device id both surface
 * that same platform error. A store whose engine has no plugin on the channel fails with the
 * no-plugin code instead.
 */
#include <gtest/gtest.h>

#include "data/secure/device_info_service.h"
#include "data/secure/mac_keychain_mode.h"
#include "data/secure/secure_kv_storage.h"
#include "engine/debug_print.h"
#include "engine/host_messenger.h"
#include "keychain_flags.h"
#include "keychain_test_support.h"

using engine::MethodResponse;
using testing_support::await;

// Run with a session bus address that leads nowhere: there is no Secret Service, and
// nothing may fall back to storing secrets elsewhere.
namespace {

TEST(KeychainWithoutSecretService, CallsFailWithTheUnavailableCode) {
    KeychainHarness harness;
    const QVariantMap keyed =
        KeychainHarness::args(QStringLiteral("velmora.test"), {{QStringLiteral("key"), QStringLiteral("k")}});
    // The written value is a recognisable word so that the check below can catch it leaking into
    // any error message.
    QVariantMap keyedValue = keyed;
    keyedValue.insert(QStringLiteral("value"), QStringLiteral("secret"));

    // Every method gets the same keyed arguments with a value, including methods that ignore the
    // key or the value, so only the method name changes between rounds.
    for (const char *method : {"read", "write", "delete", "deleteAll", "readAll"}) {
        const MethodResponse response = harness.call(QLatin1String(method), keyedValue);
        EXPECT_EQ(response.errorCode, QStringLiteral("Unexpected security result code")) << method;
        EXPECT_EQ(response.errorDetails, QVariant(-25291)) << method;
        EXPECT_TRUE(response.errorMessage.startsWith(QStringLiteral("Code: -25291, Message: "))) << method;
        EXPECT_FALSE(response.errorMessage.contains(QStringLiteral("secret"))) << method;
    }
    // containsKey carries the same details, but its message has no "Code: …" prefix; it must still
    // say something.
    const MethodResponse contains = harness.call(QStringLiteral("containsKey"), keyed);
    EXPECT_EQ(contains.errorDetails, QVariant(-25291));
    EXPECT_FALSE(contains.errorMessage.startsWith(QStringLiteral("Code:")));
    EXPECT_FALSE(contains.errorMessage.isEmpty());
    // This is not an error: the query succeeds and reports false.
    EXPECT_EQ(harness.call(QStringLiteral("isProtectedDataAvailable")), MethodResponse::success(false));

    EXPECT_FALSE(keychainFlagExists(QLatin1String(kSetupDialogShownFlag)));
    // Setting the flag must neither throw nor take effect; the flag still does not exist
    // afterwards.
    keychainFlagSet(QLatin1String(kSetupDialogShownFlag));  // ignored, no crash
    EXPECT_FALSE(keychainFlagExists(QLatin1String(kSetupDialogShownFlag)));
}

TEST(KeychainWithoutSecretService, ApplicationSideSeesPlatformErrors) {
    KeychainHarness harness;
    // Application-side code reaches the plugin through the host messenger, so it must point at
    // this harness's engine until the test resets it at the end.
    engine::setHostMessenger(harness.engine().messenger());
    QStringList lines;
    DebugPrint::setSink([&](const QString &line) { lines << line; });

    // Clears any earlier probe result so that detect() really probes here.
    MacKeychainMode::resetForTesting();
    await(MacKeychainMode::detect());
    EXPECT_FALSE(MacKeychainMode::usesDataProtectionKeychain());
    // Debug lines may arrive after detect() completes, so the test waits for the first one before
    // counting.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !lines.isEmpty(); }));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(
        "[MacKeychainMode] Data Protection Keychain unavailable, falling back to legacy keychain (expect \"Always "
        "Allow\" prompts): Unexpected security result code: Code: -25291")))
        << lines[0].toStdString();

    // The device id must fail with the platform's code and details rather than fall back to an id
    // that is never stored.
    DeviceInfoService devices;
    try {
        await(devices.getDeviceId());
        ADD_FAILURE() << "no error";
    } catch (const SecureStorageException &error) {
        EXPECT_EQ(error.code(), QStringLiteral("Unexpected security result code"));
        EXPECT_EQ(error.details(), QVariant(-25291));
    }

    // Undoes the global sink, probe state and host messenger so that later tests in the process
    // start clean.
    DebugPrint::setSink({});
    MacKeychainMode::resetForTesting();
    engine::setHostMessenger(nullptr);
}

TEST(KeychainWithoutSecretService, StoreWithoutPluginReportsIt) {
    // With no handler on the secure storage channel, the store's first call reports kNoPlugin
    // instead of a keychain code.
    engine::Engine engine;  // nothing registered on the channel
    SecureKvStorage store(engine.messenger(), MacKeychainMode::macOptions());
    try {
        await(store.read(QStringLiteral("saved_email")));
        ADD_FAILURE() << "no error";
    } catch (const SecureStorageException &error) {
        EXPECT_EQ(error.code(), QLatin1String(SecureStorageException::kNoPlugin));
    }
}

}  // namespace
