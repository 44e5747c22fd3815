/*
 * Tests the desktop tray: its menu entries, tooltip and icon, how each entry reaches its hook, and
 * how initTray, desktopTray and destroyTray manage one global tray tied to the desktop window. The
 * quit tests run the real application event loop and check two things. Quit writes every queued
 * storage change before the loop returns. Quit chosen from the open menu removes the tray and menu
 * only after the loop has returned. Tests that install a window clear it again with
 * setDesktopWindow(nullptr), because the widget lives on the test's stack.
 */
#include "platform/desktop/desktop_tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "core/detached.h"
#include "core/hydrated_storage.h"
#include "data/storage/isar_hydrated_storage.h"
#include "event_loop.h"
#include "localization/translations.h"
#include "platform/desktop/desktop_window.h"

namespace {

using testing_support::await;

// Separators are recorded as "-" and other entries by objectName, so the keys check both order and
// identity while the labels check the translated texts loaded by the preload.
TEST(DesktopTray, MenuTooltipAndIconAreThoseOfTheApplication) {
    FallbackTranslations::preload();
    DesktopTray tray;
    QStringList keys;
    QStringList labels;
    for (QAction *action : tray.menu()->actions()) {
        keys << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        labels << action->text();
        EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(keys, (QStringList{"show", "settings", "-", "quit"}));
    EXPECT_EQ(labels, (QStringList{"Show Velmora", "Settings", "", "Quit Velmora"}));
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Velmora"));
    EXPECT_FALSE(tray.icon()->icon().isNull()) << "assets/tray_icon.png did not load";
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());
}

TEST(DesktopTray, EntriesReachTheirHooks) {
    QStringList chosen;
    // The hooks are given in the order show, settings, quit, with the last one left empty. They
    // are triggered out of that order, so each entry must reach its own hook, and an unknown key
    // reaches none.
    DesktopTray tray({[&] { chosen << "show"; }, [&] { chosen << "settings"; }, [&] { chosen << "quit"; }, {}});
    tray.action(QStringLiteral("settings"))->trigger();
    tray.action(QStringLiteral("show"))->trigger();
    tray.action(QStringLiteral("quit"))->trigger();
    tray.choose(QStringLiteral("unknown"));
    EXPECT_EQ(chosen, (QStringList{"settings", "show", "quit"}));
}

TEST(DesktopTray, ShowBringsBackTheHiddenWindow) {
    QWidget window;
    initDesktopWindow(&window);
    DesktopTray::Hooks hooks;
    hooks.trayAvailable = [] { return true; };
    // With trayAvailable forced to true, closing the window hides it instead of minimising it.
    initTray(&window, hooks);
    ASSERT_NE(desktopTray(), nullptr);
    EXPECT_FALSE(window.close());  // close hides
    EXPECT_FALSE(window.isVisible());
    desktopTray()->choose(QStringLiteral("show"));
    EXPECT_TRUE(window.isVisible());

    // destroyTray also removes the close filter it installed, so the window closes normally again
    // afterwards.
    destroyTray();
    EXPECT_EQ(desktopTray(), nullptr);
    EXPECT_TRUE(window.findChildren<CloseToHideFilter *>().isEmpty());
    setDesktopWindow(nullptr);
}

TEST(DesktopTray, QuitWritesEveryPendingChangeOfThePersistedStateFirst) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString storeFolder = folder.filePath(QStringLiteral("hydrated_isar"));
    IsarHydratedStorage::forgetBuiltInstance();
    // The previous instance is forgotten first so that build makes a store on this test's
    // temporary folder.
    HydratedStorage::setInstance(await(IsarHydratedStorage::build(false, storeFolder)));
    initTray(nullptr);

    // Changes as state holders hand them over: queued, nobody waits for them.
    for (int i = 0; i < 200; ++i) {
        // Each write is handed to Detached::run and never awaited, so all 200 are still pending
        // when quit is chosen.
        Detached::run(HydratedStorage::instance()->write(QStringLiteral("key%1").arg(i), QJsonValue(i)),
                      QStringLiteral("saving"));
    }
    // The tray's quit, chosen while the application's event loop runs.
    QTimer::singleShot(0, qApp, [] { desktopTray()->choose(QStringLiteral("quit")); });
    // exec returning 0 means quit ended the loop cleanly. The checks that follow show it also
    // cleared the storage instance and the tray.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(HydratedStorage::instance(), nullptr);
    EXPECT_EQ(desktopTray(), nullptr);

    // Nothing is running any more that could still write: what is on disk is all there is.
    const auto reopened = IsarHydratedStorage::openWithRecovery(true, storeFolder);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(reopened->read(QStringLiteral("key%1").arg(i)), QJsonValue(i)) << i;
    }
}

TEST(DesktopTray, QuitClickedInTheOpenMenuLeavesThroughTheEventLoopWithTheMenuAlive) {
    FallbackTranslations::preload();
    QWidget window;
    initDesktopWindow(&window);
    initTray(&window);
    QPointer<QMenu> menu = desktopTray()->menu();
    bool menuOutlivedItsClick = false;
    // Popup and click run inside the event loop, because the menu needs a running loop to show
    // itself and handle the click.
    QTimer::singleShot(0, qApp, [&] {
        menu->popup(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QRect quit = menu->actionGeometry(desktopTray()->action(QStringLiteral("quit")));
        // The release is where the menu triggers its entry; it must find the menu alive.
        QTest::mouseClick(menu, Qt::LeftButton, {}, quit.center());
        // This is sampled right after the click returns. If quit deleted the tray or menu
        // synchronously, this would be false.
        menuOutlivedItsClick = !menu.isNull() && desktopTray() != nullptr;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(menuOutlivedItsClick);
    // The tray and its menu are gone only once exec has returned, which is why the QPointer is
    // null now.
    EXPECT_EQ(desktopTray(), nullptr) << "the tray is removed once the event loop has returned";
    EXPECT_TRUE(menu.isNull());
    setDesktopWindow(nullptr);
}

}  // namespace
