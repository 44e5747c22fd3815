/*
 * Tests for the sign-in frame widgets and for the settings dialog reached from the login page. The
 * scaffold, loader and logo tests build each widget directly and check its layout, visibility or
 * chosen asset. The scaffold test checks a width breakpoint; the logo test walks through forced,
 * stored and platform brightness. The SettingsDialog tests use the SignInTest fixture and register
 * the desktop screens. They then open the login route, click the scaffold's settings button and
 * read the dialog back from GlobalNavigator's list of open dialogs. The value the dialog is popped
 * with decides whether the router moves on.
 */
#include <QLabel>
#include <QToolButton>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "data/logger/logger_repository.h"
#include "router/app_screens.h"
#include "router/navigator.h"
#include "router/screen_registry.h"
#include "screens/settings/settings_screen.h"
#include "sign_in_fixture.h"
#include "themes/theme_manager.h"
#include "ui/auth/auth_desktop_scaffold.h"
#include "ui/auth/auth_hero_panel.h"
#include "ui/common/app_logo.h"
#include "ui/common/conditional_loader.h"
#include "ui/common/settings_dialog.h"

using testing_support::waitUntil;

namespace {

// Builds scaffold content from translation keys, with a plain label standing in as the form and
// the fourth member left null. The back pill is off unless asked for.
AuthDesktopScaffold::Content content(bool showBack = false) {
    return {QStringLiteral("welcomeBackTitle"),
            QStringLiteral("loginSubtitle"),
            new QLabel(QStringLiteral("form")),
            nullptr,
            showBack,
            QStringLiteral("loginHeroTitle"),
            QStringLiteral("loginHeroSubtitle")};
}

TEST(AuthDesktopScaffold, TwoPanesFrom920AndTheFormAloneBelow) {
    FallbackTranslations::preload();
    AuthDesktopScaffold scaffold(content());
    scaffold.show();
    // The widths sit around the breakpoint: 920 is wide, 919 is narrow, and 1280 checks that the
    // scaffold switches back to two panes after having been narrow.
    for (const auto &[width, wide] : {std::pair{920, true}, std::pair{919, false}, std::pair{1280, true}}) {
        SCOPED_TRACE(width);
        scaffold.resize(width, 700);
        // Lets the resize and layout events run before any geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(scaffold.isWide(), wide);
        EXPECT_EQ(scaffold.heroPanel()->isVisible(), wide);
        EXPECT_EQ(scaffold.compactLogo()->isVisible(), !wide);  // the logo stands above the title when alone
        if (wide) {
            // Worked numbers: at 920 the hero takes QRect(0,0,460,700) and the form starts at x
            // 460 with width 460. An odd width would give the extra pixel to the form area, since
            // it takes width minus width / 2.
            EXPECT_EQ(scaffold.heroPanel()->geometry(), QRect(0, 0, width / 2, 700));
            EXPECT_EQ(scaffold.formArea()->geometry(), QRect(width / 2, 0, width - width / 2, 700));
        } else {
            EXPECT_EQ(scaffold.formArea()->geometry(), QRect(0, 0, width, 700));
        }
        EXPECT_LE(scaffold.card()->width(), 440);
        // The settings button keeps to the form area's top-right corner.
        const QRect button = scaffold.settingsButton()->geometry();
        EXPECT_EQ(button.top(), 8);
        // QRect::right() is left + width - 1, so the extra 1 turns it into the gap to the form
        // area's right edge, expected to be 8 px like the top gap.
        EXPECT_EQ(scaffold.formArea()->width() - button.right() - 1, 8);
    }
    // content() defaults showBack to false, so no back pill is built.
    EXPECT_EQ(scaffold.backPill(), nullptr);
}

TEST(ConditionalLoader, LoadingShowsOnlyTheRing) {
    auto *child = new QLabel(QStringLiteral("Sign in"));
    ConditionalLoader loader(true, child);
    loader.show();
    EXPECT_FALSE(child->isVisible());
    EXPECT_TRUE(loader.indicator()->isVisible());
    EXPECT_EQ(loader.indicator()->size(), QSize(20, 20));
    loader.setLoading(false);
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(loader.indicator()->isVisible());
}

// The storage, HTTP client and repository exist only so an AppConfigurationCubit can be built;
// connectivity reports offline and the base URL is local.
TEST(AppLogo, ForcedDarkElseTheStoredSettingElseThePlatform) {
    HydratedStorage::setInstance(std::make_shared<InMemoryHydratedStorage>());
    DioClient http(DioClientOptions{std::chrono::seconds(1), ConnectivityService::fromFunction([] { return false; })});
    http.hooks().defaultBaseUrlProvider = [] { return QStringLiteral("http://127.0.0.1:9/api/public"); };
    AuthRepository repository(http, LoggerRepository::instance());
    AppConfigurationCubit configuration(repository);
    ThemeManager &themes = ThemeManager::instance();
    // ThemeManager is a shared instance, so the platform brightness is saved here and put back at
    // the end for the tests that follow.
    const Brightness platformBefore = themes.platformBrightness();
    themes.setPlatformBrightness(Brightness::dark);

    AppLogo forced(120, 35, true, &configuration);
    AppLogo following(120, 35, false, &configuration);
    EXPECT_EQ(forced.assetKey(), QStringLiteral("assets/app_logo_dark.png"));
    // No dark-mode setting is stored yet, so the following logo takes the dark platform
    // brightness.
    EXPECT_EQ(following.assetKey(), QStringLiteral("assets/app_logo_dark.png"));  // no setting: the platform
    configuration.updateDarkMode(false);
    EXPECT_EQ(following.assetKey(), QStringLiteral("assets/app_logo_light.png"));
    EXPECT_EQ(forced.assetKey(), QStringLiteral("assets/app_logo_dark.png"));
    // With the platform now light, a stored true must still give the dark asset, and clearing the
    // setting with nullopt must fall back to light.
    themes.setPlatformBrightness(Brightness::light);
    configuration.updateDarkMode(true);
    EXPECT_EQ(following.assetKey(), QStringLiteral("assets/app_logo_dark.png"));
    configuration.updateDarkMode(std::nullopt);
    EXPECT_EQ(following.assetKey(), QStringLiteral("assets/app_logo_light.png"));

    themes.setPlatformBrightness(platformBefore);
    // Drops the in-memory storage so later tests don't see it.
    HydratedStorage::setInstance(nullptr);
}

// The settings dialog of the sign-in frames, opened from the login page's settings button.
class SettingsDialogTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        registerDesktopScreens(ScreenRegistry::instance());  // the dialog builds its body from the app's routes
    }

    // Returns null if the login page has no scaffold, if no dialog opened or if the last one isn't
    // a SettingsDialog, so callers can ASSERT on it. The waitUntil result is ignored because the
    // isEmpty check covers a timeout.
    SettingsDialog *openDialog() {
        open(RoutePaths::login);
        auto *scaffold = view->findChild<AuthDesktopScaffold *>();
        if (scaffold == nullptr) {
            return nullptr;
        }
        scaffold->settingsButton()->click();
        waitUntil([] { return !GlobalNavigator::instance().openDialogs().isEmpty(); });
        const QList<QDialog *> open = GlobalNavigator::instance().openDialogs();
        return open.isEmpty() ? nullptr : qobject_cast<SettingsDialog *>(open.last());
    }
};

TEST_F(SettingsDialogTest, HoldsTheCompactSettings) {
    SettingsDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), SettingsDialog::kWidth);
    auto *body = qobject_cast<SettingsScreen *>(dialog->body());
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->fullPage());
    // Closes the dialog and waits until it is gone, so the next test starts with none open.
    GlobalNavigator::instance().pop();
    ASSERT_TRUE(waitUntil([] { return GlobalNavigator::instance().openDialogs().isEmpty(); }));
}

TEST_F(SettingsDialogTest, OnlyTheDeveloperOptionsResultNavigates) {
    // Three results that aren't the developer-options value: null, an unrelated string and a
    // number. None of them may change the stack.
    for (const QVariant &result : {QVariant(), QVariant(QStringLiteral("closed")), QVariant(42)}) {
        SCOPED_TRACE(result.toString().toStdString());
        ASSERT_NE(openDialog(), nullptr);
        GlobalNavigator::instance().pop(result);
        ASSERT_TRUE(waitUntil([] { return GlobalNavigator::instance().openDialogs().isEmpty(); }));
        // Gives a deferred navigation time to happen, so the path check below would catch it.
        testing_support::spin(std::chrono::milliseconds(30));
        EXPECT_EQ(paths(), QStringList{RoutePaths::login});
    }
    ASSERT_NE(openDialog(), nullptr);
    GlobalNavigator::instance().pop(SettingsDialog::kDeveloperOptionsResult);
    ASSERT_TRUE(waitForLocation(RoutePaths::developerOptions));
    EXPECT_EQ(paths(), (QStringList{RoutePaths::login, RoutePaths::developerOptions}));
}

TEST_F(SettingsDialogTest, TheBackPillPopsOrFallsBackToTheLoginPage) {
    open(RoutePaths::login);
    // go() leaves reset-password alone on the stack, so the back pill has nothing to pop.
    router.go(RoutePaths::resetPassword);  // alone on the stack: back goes to "/login"
    AuthDesktopScaffold *scaffold = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The current page can be null between transitions, so it is checked before searching it.
        scaffold = view->currentPage() ? view->currentPage()->findChild<AuthDesktopScaffold *>() : nullptr;
        return scaffold != nullptr;
    }));
    ASSERT_NE(scaffold->backPill(), nullptr);
    static_cast<QPushButton *>(scaffold->backPill())->click();
    ASSERT_TRUE(waitForLocation(RoutePaths::login));

    // The sign-up link is pushed on top of login, so its back pill pops and leaves login as the
    // only path.
    QMetaObject::invokeMethod(view->currentPage()->findChild<QWidget *>(QStringLiteral("signUpLink")), "activated");
    ASSERT_TRUE(waitForLocation(RoutePaths::registration));
    scaffold = view->currentPage()->findChild<AuthDesktopScaffold *>();
    static_cast<QPushButton *>(scaffold->backPill())->click();
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
    EXPECT_EQ(paths(), QStringList{RoutePaths::login});
}

}  // namespace
