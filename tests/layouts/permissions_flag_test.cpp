// The first-run flag kept by the host as a Secret Service item, read and written over
// the permissions channel. Runs through scripts/with-secret-service.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/host_messenger.h"
#include "event_loop.h"
#include "keychain_flags.h"
#include "permissions_plugin.h"
#include "platform/permissions/permissions_service.h"
#include "secret_service_keychain.h"

namespace {

using testing_support::await;

// Fails early with a hint unless run through the script that provides the keyring. The device and
// pane callbacks are replaced, so only the flag path touches the system. Two marks must leave
// exactly one keychain item under the flag's service and key.
TEST(PermissionsFlagTest, MarkingTwiceLeavesOneKeychainItemAndReadsAsShown) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORA_TEST_KEYRING_PASSWORD"))
        << "run through scripts/with-secret-service";
    engine::Engine engine;
    PermissionsHost host = PermissionsHost::system();
    host.hasAudioCaptureDevice = [] { return false; };
    host.openSettingsPane = [](const QString &) {};
    registerPermissionsPlugin(*engine.registry(), host);
    engine::setHostMessenger(engine.messenger());

    EXPECT_FALSE(await(PermissionsService::isSetupDialogShown()));
    await(PermissionsService::markSetupDialogShown());
    await(PermissionsService::markSetupDialogShown());
    EXPECT_TRUE(await(PermissionsService::isSetupDialogShown()));

    // Reads the keychain directly, outside the channel, so a duplicate item would show up here
    // even if reads through the service hid it.
    const auto items =
        SecretServiceKeychain::readAll({QLatin1String(kKeychainFlagService), QStringLiteral("setupDialogShown")});
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items.value().size(), 1);

    // The messenger is cleared before shutdown, as in the fixture tests.
    engine::setHostMessenger(nullptr);
    engine.shutdown();
}

}  // namespace
