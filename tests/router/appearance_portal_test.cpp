#include <gtest/gtest.h>

#include <QSignalSpy>

#include "event_loop.h"
#include "fake_portal.h"
#include "platform/appearance/appearance_portal.h"
#include "private_session_bus.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

// A private session bus with a fake portal on it, and the reader's own connection.
class AppearancePortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        service = bus.connect(QStringLiteral("portal-service"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject(AppearancePortal::kPath, &settings,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        client = bus.connect(QStringLiteral("portal-client"));
        ASSERT_TRUE(client.isConnected());
    }

    bool publish() { return service.registerService(AppearancePortal::kService); }

    PrivateSessionBus bus;
    FakePortalSettings settings;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
};

}  // namespace

TEST_F(AppearancePortalTest, ReadsTheColorScheme) {
    ASSERT_TRUE(publish());
    AppearancePortal portal(client);
    struct Case {
        uint scheme;
        bool legacy;
        Brightness expected;
    };
    const QList<Case> cases = {
        {1, false, Brightness::dark},  {2, false, Brightness::light},
        {0, false, Brightness::light}, {7, false, Brightness::light},  // unknown values mean no preference
        {1, true, Brightness::dark},                                   // only the older Read method
        {2, true, Brightness::light},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("scheme %1%2").arg(c.scheme).arg(c.legacy ? " (Read)" : "").toStdString());
        settings.colorScheme = c.scheme;
        settings.readOneMissing = c.legacy;
        EXPECT_EQ(await(portal.readBrightness()), c.expected);
        EXPECT_EQ(portal.brightness(), c.expected);
    }
}

TEST_F(AppearancePortalTest, WithoutAPortalTheDesktopIsLight) {
    AppearancePortal portal(client);
    EXPECT_EQ(await(portal.readBrightness()), Brightness::light);
    AppearancePortal disconnected(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(await(disconnected.readBrightness()), Brightness::light);
}

TEST_F(AppearancePortalTest, FollowsChangesFromThePortalOnly) {
    ASSERT_TRUE(publish());
    AppearancePortal portal(client);
    ASSERT_TRUE(portal.watch());
    QSignalSpy changes(&portal, &AppearancePortal::brightnessChanged);

    // Another peer on the bus cannot pose as the portal.
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    FakePortalSettings::sendChanged(impostor, AppearancePortal::kNamespace, 1);
    // Another setting of the portal changes nothing either.
    FakePortalSettings::sendChanged(service, QStringLiteral("org.gnome.desktop.interface"), 1);
    testing_support::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(changes.count(), 0);

    FakePortalSettings::sendChanged(service, AppearancePortal::kNamespace, 1);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 1; }));
    EXPECT_EQ(portal.brightness(), Brightness::dark);
    FakePortalSettings::sendChanged(service, AppearancePortal::kNamespace, 2);
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }));
    EXPECT_EQ(portal.brightness(), Brightness::light);
}
