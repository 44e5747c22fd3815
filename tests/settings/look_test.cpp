// How the settings look in both themes: the page keeps to its width, the dialog fits its
// body, and (with VELMORA_SCREENSHOT_DIR set) a PNG of each for a person to judge.
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

#include "core/detached.h"
#include "settings_fixture.h"
#include "themes/theme_manager.h"
#include "ui/common/settings_dialog.h"
#include "ui/common/window_fade.h"
#include "ui/profile_photo/profile_picture_crop_screen.h"
#include "ui/settings/profile_card.h"

using testing_support::waitUntil;

namespace {

// The name labels the test instance and forms the suffix of screenshot file names.
struct ThemeCase {
    const char *name;
    ThemeMode mode;
};

// Makes gtest print the theme's name instead of the struct's raw bytes.
void PrintTo(const ThemeCase &value, std::ostream *out) {
    *out << value.name;
}

class SettingsLook : public SettingsTest, public ::testing::WithParamInterface<ThemeCase> {
protected:
    // The theme is applied after the base setup. TearDown returns to light before the base
    // teardown because ThemeManager is a singleton that outlives the test.
    void SetUp() override {
        SettingsTest::SetUp();
        ThemeManager::instance().setThemeMode(GetParam().mode);
        ThemeManager::instance().apply();
    }
    void TearDown() override {
        ThemeManager::instance().setThemeMode(ThemeMode::light);
        ThemeManager::instance().apply();
        SettingsTest::TearDown();
    }

    // Does nothing unless VELMORA_SCREENSHOT_DIR is set. It waits 300 ms for painting to settle,
    // creates the folder, and saves the image as <name>-<theme>.png, for example
    // settings-page-dark.png.
    void shoot(QWidget *widget, const QString &name) {
        const QByteArray folder = qgetenv("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty()) {
            return;
        }
        testing_support::spin(std::chrono::milliseconds(300));
        QDir().mkpath(QString::fromLocal8Bit(folder));
        widget->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/%1-%2.png").arg(name, GetParam().name));
    }
};

TEST_P(SettingsLook, ThePageKeepsToItsWidthAndTheDialogFitsItsBody) {
    signIn();
    // The locale is fixed to en_US so that text, and therefore layout widths, are the same on
    // every machine.
    configuration->updateLocale(Locale(QStringLiteral("en"), QStringLiteral("US")));
    open(RoutePaths::settings);
    auto *screen = page<SettingsScreen>();
    ASSERT_NE(screen, nullptr);
    testing_support::spin(std::chrono::milliseconds(50));
    ASSERT_NE(screen->profileCard(), nullptr);
    // The profile card must fill at least 600 pixels without going past the page's maximum width.
    EXPECT_LE(screen->profileCard()->width(), SettingsScreen::kMaxPageWidth);
    EXPECT_GE(screen->profileCard()->width(), 600);
    shoot(view.get(), QStringLiteral("settings-page"));

    auto *dialog = new SettingsDialog(screens);
    Detached::run(GlobalNavigator::instance().showDialog(dialog), QStringLiteral("look dialog"));
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    testing_support::spin(std::chrono::milliseconds(200));
    auto *body = qobject_cast<SettingsScreen *>(dialog->body());
    ASSERT_NE(body, nullptr);
    // The body asks for the height of everything it shows (a short screen may still cap it).
    QWidget *content = body->findChild<QWidget *>(QStringLiteral("settingsContent"));
    ASSERT_NE(content, nullptr);
    QWidget *last = body->findChild<QWidget *>(QStringLiteral("deleteAccountRow"));
    ASSERT_NE(last, nullptr);
    // The bottom edge of the last row, mapped into the content's coordinates, must lie within the
    // body's size hint, so the hint covers every row.
    EXPECT_LE(last->mapTo(content, QPoint(0, last->height())).y(), body->sizeHint().height());
    // The dialog is resized to its hinted height before the screenshot so that the image shows the
    // size it asks for.
    dialog->resize(dialog->width(), dialog->sizeHint().height());
    shoot(dialog, QStringLiteral("settings-dialog"));
    // The dialog is closed before the next page opens.
    GlobalNavigator::instance().popUntilFirst();

    open(RoutePaths::developerOptions);
    shoot(view.get(), QStringLiteral("developer-options"));
    // A solid 640 by 400 image is encoded as PNG in memory to serve as the photo that the crop
    // screen loads.
    QImage photo(640, 400, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(0x33, 0x88, 0xcc));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    auto *crop = new ProfilePictureCropScreen(bytes, view.get());
    Detached::run(GlobalNavigator::instance().showDialog(crop), QStringLiteral("look crop"));
    ASSERT_TRUE(waitUntil([&] { return crop->isVisible(); }));
    shoot(crop, QStringLiteral("crop"));
}

// Collects every message Qt prints while it lives.
class MessageCapture {
public:
    // The previous handler is restored on destruction. The lines are kept in a function-local
    // static because the handler is a plain function with no object. They persist between
    // captures, so the test clears them itself.
    MessageCapture() { previous_ = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture() { qInstallMessageHandler(previous_); }
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }

private:
    // Type and context are ignored, and nothing is passed on to the previous handler, so every
    // message is kept.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(SettingsTest, OnAPlatformWithoutWindowOpacityTheDialogShowsAtOnceWithoutWarnings) {
    // The test relies on the offscreen platform, which is expected to report that it cannot fade
    // windows.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_FALSE(platformFadesWindows());
    open(RoutePaths::settings);  // the dialog opens over a window
    MessageCapture capture;
    MessageCapture::lines().clear();
    // QPointer turns into null if the dialog is deleted, so the wait does not touch a destroyed
    // widget.
    QPointer<SettingsDialog> dialog = new SettingsDialog(screens);
    Detached::run(GlobalNavigator::instance().showDialog(dialog), QStringLiteral("fade dialog"));
    ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isVisible(); }));
    testing_support::spin(std::chrono::milliseconds(250));  // longer than the fade would last
    // The opacity must already be fully opaque, with no warning that mentions opacity.
    EXPECT_EQ(dialog->windowOpacity(), 1.0);
    EXPECT_TRUE(MessageCapture::lines().filter(QStringLiteral("opacity")).isEmpty())
        << MessageCapture::lines().join(u'\n').toStdString();
    GlobalNavigator::instance().popUntilFirst();
}

// Each test runs once in light and once in dark, and the instance is named after ThemeCase::name,
// for example Themes/SettingsLook.ThePageKeepsToItsWidthAndTheDialogFitsItsBody/dark.
INSTANTIATE_TEST_SUITE_P(Themes, SettingsLook,
                         ::testing::Values(ThemeCase{"light", ThemeMode::light}, ThemeCase{"dark", ThemeMode::dark}),
                         [](const ::testing::TestParamInfo<ThemeCase> &theme) {
                             return std::string(theme.param.name);
                         });

}  // namespace
