// The host's permissions channel, answered by the host's handler over the channel layer
// and read through the application's permission service.

#include <gtest/gtest.h>

#include <QStringList>

#include "engine/engine.h"
#include "engine/host_messenger.h"
#include "engine/method_channel.h"
#include "event_loop.h"
#include "permissions_channel.h"
#include "permissions_plugin.h"
#include "platform/permissions/permissions_service.h"
#include "settings_panes.h"

namespace {

using testing_support::await;

// A machine with or without a microphone; flags and opened panes kept in memory.
struct FakeMachine {
    // Whether a capture device exists, which the host reports as the microphone grant.
    bool microphone = false;
    QStringList flags;
    QStringList openedPanes;
    int flagWrites = 0;

    // Four host callbacks: device present, flag read, flag write and pane opening. Every write is
    // counted, but a key is stored only once, so repeated marks leave one entry.
    PermissionsHost host() {
        return PermissionsHost{
            [this] { return microphone; },
            [this](const QString &key) { return flags.contains(key); },
            [this](const QString &key) {
                ++flagWrites;
                if (!flags.contains(key)) {
                    flags.append(key);
                }
            },
            [this](const QString &pane) { openedPanes.append(pane); },
        };
    }
};

class PermissionsChannelTest : public ::testing::Test {
protected:
    // The plugin answers on the engine's registry, and its messenger becomes the one
    // PermissionsService talks through. TearDown clears that global before shutting the engine
    // down, so the service never keeps a messenger of a stopped engine.
    void SetUp() override {
        registerPermissionsPlugin(*engine.registry(), machine.host());
        engine::setHostMessenger(engine.messenger());
    }
    void TearDown() override {
        engine::setHostMessenger(nullptr);
        engine.shutdown();
    }

    // Calls a method by name straight over the channel, bypassing the service, so wire-level
    // answers such as not-implemented can be checked.
    engine::MethodResponse call(const char *method) {
        engine::MethodChannel channel(engine.messenger(), QLatin1String(PermissionsChannel::kName));
        return await(channel.invokeMethod(QLatin1String(method)));
    }

    // Declared before the engine, so the engine is destroyed first while the host callbacks it
    // holds still point at a live machine.
    FakeMachine machine;
    engine::Engine engine;
};

// With a device, both calls answer true and no further pane opens.
TEST_F(PermissionsChannelTest, MicrophoneIsGrantedExactlyWhenACaptureDeviceExists) {
    EXPECT_FALSE(await(PermissionsService::isMicrophoneGranted()));
    // Without a device no prompt exists: the sound settings open and the answer is no.
    EXPECT_FALSE(await(PermissionsService::requestMicrophone()));
    EXPECT_EQ(machine.openedPanes, QStringList{QStringLiteral("Privacy_Microphone")});

    machine.microphone = true;
    EXPECT_TRUE(await(PermissionsService::isMicrophoneGranted()));
    EXPECT_TRUE(await(PermissionsService::requestMicrophone()));
    EXPECT_EQ(machine.openedPanes.size(), 1);
}

// Two marks leave a single stored flag, and a third mark sent over the raw channel still answers
// success.
TEST_F(PermissionsChannelTest, SetupFlagIsWrittenOnceAndThenReadAsShown) {
    EXPECT_FALSE(await(PermissionsService::isSetupDialogShown()));
    await(PermissionsService::markSetupDialogShown());
    await(PermissionsService::markSetupDialogShown());
    EXPECT_TRUE(await(PermissionsService::isSetupDialogShown()));
    EXPECT_EQ(machine.flags, QStringList{QStringLiteral("setupDialogShown")});
    EXPECT_EQ(call(PermissionsChannel::Method::markSetupDialogShown), engine::MethodResponse::success());
}

TEST_F(PermissionsChannelTest, SettingsMethodsOpenTheirPanesAndUnknownMethodsAreNotImplemented) {
    // Each settings method opens its own privacy pane. There is no camera method, and method names
    // must match in case.
    EXPECT_EQ(call("openAccessibilitySettings"), engine::MethodResponse::success());
    EXPECT_EQ(call("openMicrophoneSettings"), engine::MethodResponse::success());
    EXPECT_EQ(call("openScreenRecordingSettings"), engine::MethodResponse::success());
    EXPECT_EQ(machine.openedPanes,
              (QStringList{QStringLiteral("Privacy_Accessibility"), QStringLiteral("Privacy_Microphone"),
                           QStringLiteral("Privacy_ScreenCapture")}));
    EXPECT_TRUE(call("openCameraSettings").isNotImplemented());
    EXPECT_TRUE(call("CheckMicrophone").isNotImplemented());  // matched exactly
}

// With no handler registered, every call fails. The service then denies the microphone and reports
// the dialog as already shown, so a broken channel never prompts. Marking swallows the failure.
// With a null messenger the same fallbacks hold.
TEST(PermissionsServiceWithoutHostTest, FailingChannelDeniesTheMicrophoneAndCountsTheDialogAsShown) {
    engine::Engine engine;  // no handler on the channel
    engine::setHostMessenger(engine.messenger());
    EXPECT_FALSE(await(PermissionsService::isMicrophoneGranted()));
    EXPECT_FALSE(await(PermissionsService::requestMicrophone()));
    EXPECT_TRUE(await(PermissionsService::isSetupDialogShown()));
    await(PermissionsService::markSetupDialogShown());  // swallowed

    engine::setHostMessenger(nullptr);
    EXPECT_TRUE(await(PermissionsService::isSetupDialogShown()));
    EXPECT_FALSE(await(PermissionsService::isMicrophoneGranted()));
}

// A pane name, a desktop string and the command expected for them, or std::nullopt when nothing
// should be launched.
struct PaneCase {
    const char *name;
    const char *pane;
    const char *desktop;
    std::optional<QStringList> command;
};

class SettingsPanesTest : public ::testing::TestWithParam<PaneCase> {};

TEST_P(SettingsPanesTest, PaneOpensWithTheDesktopsOwnSettings) {
    const PaneCase &c = GetParam();
    // The desktop is passed in, so the mapping can be checked for any desktop string.
    EXPECT_EQ(SettingsPanes::commandFor(QLatin1String(c.pane), QLatin1String(c.desktop)), c.command);
}

// Colon-separated desktop lists are searched past their first entry. An unknown or empty desktop,
// a pane the desktop has no page for, or an unknown pane all give std::nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPanesTest,
    ::testing::Values(PaneCase{"GnomeMicrophone", "Privacy_Microphone", "GNOME",
                               QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("sound")}},
                      PaneCase{"UbuntuSessionListsGnomeSecond", "Privacy_Accessibility", "ubuntu:GNOME",
                               QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
                      PaneCase{"KdeMicrophone", "Privacy_Microphone", "KDE",
                               QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")}},
                      PaneCase{"KdeHasNoScreenCapturePage", "Privacy_ScreenCapture", "KDE", std::nullopt},
                      PaneCase{"UnknownDesktop", "Privacy_Microphone", "twm", std::nullopt},
                      PaneCase{"NoDesktop", "Privacy_Microphone", "", std::nullopt},
                      PaneCase{"UnknownPane", "Privacy_Camera", "GNOME", std::nullopt}),
    [](const ::testing::TestParamInfo<PaneCase> &param) { return std::string(param.param.name); });

}  // namespace
