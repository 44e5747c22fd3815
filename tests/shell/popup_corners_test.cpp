// Frameless popups and dialogs with rounded corners on a real X server. Without a
// compositing manager (nothing owns _NET_WM_CM_S0) the server shows a translucent window's
// clear corners black, so there they are drawn opaque and square; with one (a stand-in
// takes the selection, as a compositor does) they keep their clear, rounded corners.
//
// Under a window manager without a compositor, the pictures of these windows, of the composer
// with emoji and of a toast over it are taken from the screen in both themes; with
// VELMORA_SCREENSHOT_DIR set they are kept there for a person to judge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "core/detached.h"
#include "event_loop.h"
#include "layouts/desktop_session_bootstrap.h"
#include "localization/translations.h"
#include "platform/desktop/compositing_manager.h"
#include "platform/screen_capture/desktop_capturer.h"
#include "router/app_router.h"
#include "router/route_table.h"
#include "router/router_view.h"
#include "router/screen_registry.h"
#include "screens/settings/settings_screen.h"
#include "themes/theme_manager.h"
#include "ui/chats/message_input_bar.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/rounded_window.h"
#include "ui/common/settings_dialog.h"
#include "ui/common/snack_bar_host.h"
#include "ui/emoji/emoji_catalog.h"
#include "ui/emoji/emoji_grid.h"
#include "ui/emoji/emoji_picker.h"
#include "ui/message_actions/message_context_menu.h"
#include "ui/message_actions/reaction_picker.h"
#include "ui/screen_select/screen_select_dialog.h"
#include "utils/assets.h"

using testing_support::waitUntil;

namespace {

// An xcb reply is memory the caller must free, so the deleter type goes with the pointer and each
// reply is freed on every return path.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Owns the compositing manager's selection of screen 0 while it lives, on a connection of
// its own, as a compositor does.
class CompositorStandIn {
    static constexpr std::string_view kSelection = "_NET_WM_CM_S0";

public:
    // A second X connection of its own, so the owner of the selection is a client other than the
    // application under test. The window is a 1x1 input-only child of screen 0's root, placed at
    // -1,-1.
    CompositorStandIn() : connection_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // With only_if_exists set to 0 the server creates the atom if no client has named it yet.
        const ReplyPtr<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(
                connection_, xcb_intern_atom(connection_, 0, uint16_t(kSelection.size()), kSelection.data()), nullptr),
            &std::free);
        // XCB_CURRENT_TIME takes the selection at once; the round trip that follows makes the new
        // owner visible to any check made right after the constructor returns.
        xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
        sync();
    }
    ~CompositorStandIn() {
        xcb_destroy_window(connection_, window_);  // the selection has no owner from here on
        // The round trip before disconnecting makes the destroy, and so the loss of the owner,
        // take effect before the test checks again.
        sync();
        xcb_disconnect(connection_);
    }
    CompositorStandIn(const CompositorStandIn &) = delete;
    CompositorStandIn &operator=(const CompositorStandIn &) = delete;

private:
    // A round trip: every request sent before has been carried out.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t *connection_;
    xcb_window_t window_ = 0;
};

TEST(CompositingManager, RunsExactlyWhileItsSelectionHasAnOwner) {
    EXPECT_FALSE(CompositingManager::isRunning());
    {
        const CompositorStandIn compositor;
        EXPECT_TRUE(CompositingManager::isRunning());
    }
    EXPECT_FALSE(CompositingManager::isRunning());
}

// A screen-source list with nothing in it: the picker's frame is what matters here.
class NoSources : public DesktopCapturer {
public:
    // Completes at once with an empty list, so the picker opens with no sources to show.
    QCoro::Task<QList<Source>> getSources(QList<SourceType>) override { co_return QList<Source>(); }
    void updateSources(QList<SourceType>) override {}
};

// Answers the first visible top-level widget with that object name, or null; hidden windows with
// the same name are passed over.
QWidget *shownWindow(const QString &objectName) {
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == objectName && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The signed-in window with the settings page: the dialogs of the settings open over it.
class PopupTest : public ::testing::Test {
protected:
    // Assets, translations and the light theme are set before the settings route is registered and
    // opened, so the settings screen is built with them.
    void SetUp() override {
        Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
        FallbackTranslations::preload();
        ThemeManager::instance().setThemeMode(ThemeMode::light);
        ThemeManager::instance().apply();
        screens.registerScreen(RoutePaths::settings,
                               [](const RouteState &) { return new SettingsScreen(true, SettingsServices{}); });
        view = std::make_unique<RouterView>(router, screens, nullptr);
        view->setGeometry(0, 0, 1280, 800);
        view->show();
        router.go(RoutePaths::settings);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Destroying the view and then flushing deferred deletes also removes any popup parented to
    // it, before the next test builds its own view.
    void TearDown() override {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Confirmations end only through their buttons: the window goes as a whole.
    static void dismiss(QWidget *window) {
        // The deletion is posted and then flushed at once, so the window is gone before the next
        // popup opens; processEvents then handles what its removal queued.
        window->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    SettingsScreen *settings() const { return dynamic_cast<SettingsScreen *>(view->currentPage()); }

    struct Popup {
        const char *name;
        std::function<QWidget *()> open;  // shows it and answers its window
    };

    // middle is taken once, in global coordinates, for the popups that open at a point. Popups
    // opened through the settings page are found by object name, and byName waits in waitUntil
    // until a visible window of that name appears; the others are built here, parented to the
    // view.
    QList<Popup> popups() {
        const QPoint middle = view->mapToGlobal(view->rect().center());
        const auto byName = [](const char *name) {
            QWidget *shown = nullptr;
            waitUntil([&] { return (shown = shownWindow(QString::fromLatin1(name))) != nullptr; });
            return shown;
        };
        return {
            {"the language list",
             [=, this] {
                 settings()->showLanguagePicker();
                 return byName("languagePicker");
             }},
            {"sign out?",
             [=, this] {
                 settings()->showLogoutDialog();
                 return byName("logoutDialog");
             }},
            {"delete account?",
             [=, this] {
                 settings()->showDeleteAccountDialog();
                 return byName("deleteAccountDialog");
             }},
            {"developer access",
             [=, this] {
                 // promptDeveloperAccess returns a task; Detached::run starts it without awaiting
                 // it, so the dialog can be looked up while the prompt waits for an answer.
                 Detached::run(settings()->promptDeveloperAccess(), QStringLiteral("developer access"));
                 return byName("developerAccessDialog");
             }},
            {"the microphone dialog",
             [this] {
                 // Deleted when closed; as a child of the view it also goes when TearDown destroys
                 // the view.
                 auto *dialog = new SetupDialog(PermissionsPort{}, view.get());
                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                 dialog->show();
                 return dialog;
             }},
            {"the settings dialog",
             [this] {
                 auto *dialog = new SettingsDialog(screens, view.get());
                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                 dialog->show();
                 return dialog;
             }},
            {"the reaction picker",
             [=, this] {
                 auto *picker = new ReactionPicker({QStringLiteral("😂")}, view.get());
                 picker->popupAt(middle, view.get());
                 return picker;
             }},
            {"the message menu",
             [=, this] {
                 using Entry = MessageActionTable::Entry;
                 auto *menu =
                     new MessageContextMenu({Entry{MessageAction::reply}, Entry{MessageAction::react},
                                             Entry{MessageAction::copy}, Entry{MessageAction::remove, true, true}},
                                            view.get());
                 menu->setAttribute(Qt::WA_DeleteOnClose);
                 menu->popup(middle);
                 return menu;
             }},
            {"the skin tones",
             [=, this] {
                 // The skin-tone window is requested for the first emoji in the catalog that has
                 // skin tones; if no emoji has any, null comes back and the test's ASSERT_NE stops
                 // there.
                 auto *panel = new EmojiPicker(EmojiCatalog::system(), nullptr, view.get());
                 for (const EmojiCategory &category : EmojiCatalog::system().categories()) {
                     for (const EmojiEntry &entry : category.emojis) {
                         if (!entry.skinTones.isEmpty()) {
                             Q_EMIT panel->grid()->skinTonesRequested(entry, QRect(middle, QSize(40, 40)));
                             return byName("emojiSkinTones");
                         }
                     }
                 }
                 return static_cast<QWidget *>(nullptr);
             }},
            {"the screen-share picker",
             [this] {
                 auto *dialog = new ScreenSelectDialog(noSources, view.get());
                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                 dialog->show();
                 return dialog;
             }},
        };
    }

    // What the screen shows of `window`, from the root window: what the user sees.
    static QImage onScreen(QWidget *window, int margin = 0) {
        // margin widens the grabbed area on every side: with 24, a 300x200 window gives a 348x248
        // picture. Grabbing window 0 reads the root window, so black corners shown by the X server
        // appear in the picture, and RGB32 drops the alpha so only what is shown counts.
        const QRect area = window->frameGeometry().adjusted(-margin, -margin, margin, margin);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    AppRouter router;
    ScreenRegistry screens;
    std::unique_ptr<RouterView> view;
    NoSources noSources;
};

// A pixel counts as black when each channel is below 24, so near-black greys count too.
bool isBlack(const QColor &colour) {
    return colour.red() < 24 && colour.green() < 24 && colour.blue() < 24;
}

// Each popup must report that it draws no rounded corners, and then none of its four corner
// pixels, nor the two points two pixels in, may be black on screen.
TEST_F(PopupTest, WithoutACompositorNoCornerIsBlack) {
    ASSERT_FALSE(CompositingManager::isRunning());
    for (const Popup &popup : popups()) {
        SCOPED_TRACE(popup.name);
        QWidget *window = popup.open();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_FALSE(RoundedWindow::showsCorners(window));
        // Drawn once the middle of the window shows its own light surface.
        QImage shown;
        // The sample is three pixels up from the bottom edge at the middle; while it is still
        // black the window is taken as not yet drawn, so an early grab is not counted against the
        // corners.
        ASSERT_TRUE(waitUntil([&] {
            shown = onScreen(window);
            return !shown.isNull() && !isBlack(shown.pixelColor(shown.width() / 2, shown.height() - 3));
        }));
        // w and h are the last column and row: for a 400x300 picture the corners are (0,0),
        // (399,0), (0,299) and (399,299), and the inner points (2,2) and (397,297).
        const int w = shown.width() - 1;
        const int h = shown.height() - 1;
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(2, 2), QPoint(w - 2, h - 2)}) {
            EXPECT_FALSE(isBlack(shown.pixelColor(corner)))
                << "at " << corner.x() << "," << corner.y() << ": " << shown.pixelColor(corner).name().toStdString();
        }
        dismiss(window);
    }
}

// Here the window's own rendering is checked rather than the screen: alpha 0 at the top-left pixel
// and 255 at the centre show a clear corner around an opaque body.
TEST_F(PopupTest, WithACompositorTheCornersStayRoundAndClear) {
    const CompositorStandIn compositor;
    for (const Popup &popup : popups()) {
        SCOPED_TRACE(popup.name);
        QWidget *window = popup.open();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(RoundedWindow::showsCorners(window));
        const QImage drawn = window->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0) << "a clear corner";
        EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).alpha(), 255);
        dismiss(window);
    }
}

// Whether a window manager runs: it names its check window on the root window.
bool windowManagerRuns() {
    // Uses a connection of its own and closes it before returning. The property is read from
    // screen 0's root as a single WINDOW value; a missing reply or an empty value means no manager
    // runs.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    static constexpr std::string_view kCheck = "_NET_SUPPORTING_WM_CHECK";
    const ReplyPtr<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(kCheck.size()), kCheck.data()),
                              nullptr),
        &std::free);
    const ReplyPtr<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    const bool runs = property && xcb_get_property_value_length(property.get()) > 0;
    xcb_disconnect(connection);
    return runs;
}

// The composer at the bottom of a window, as under a conversation.
struct ComposerScene {
    // The stretch above pushes the input bar to the bottom, and auto-filling with the palette's
    // Window set to the page background paints the space a conversation would take.
    ComposerScene() {
        window.setObjectName(QStringLiteral("composerScene"));
        window.setWindowTitle(QStringLiteral("composer"));
        auto *column = new QVBoxLayout(&window);
        column->addStretch(1);
        bar = new MessageInputBar({}, &window);
        column->addWidget(bar);
        window.setAutoFillBackground(true);
        QPalette page = window.palette();
        page.setColor(QPalette::Window, appColors(&window).pageBackground);
        window.setPalette(page);
        window.resize(720, 560);
        window.show();
    }
    QWidget window;
    MessageInputBar *bar = nullptr;
};

// The pictures are taken from the screen, where a missing compositor shows, under a window
// manager that has none; they are kept in VELMORA_SCREENSHOT_DIR when it is set.
TEST_F(PopupTest, PicturesOnAWindowManagerWithoutACompositor) {
    // When VELMORA_SCREENSHOT_DIR is unset the pictures go to the scratch folder and are deleted
    // with it at the end of the test.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString asked = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    const QString folder = asked.isEmpty() ? scratch.path() : asked;
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("matchbox-window-manager"));
    ASSERT_FALSE(manager.isEmpty()) << "matchbox-window-manager is not installed (scripts/install-deps installs it)";
    QDir().mkpath(folder);
    QProcess windowManager;
    // The window manager is started without title bars; the test then waits until it names its
    // check window and asserts that it brought no compositor along.
    windowManager.start(manager, {QStringLiteral("-use_titlebar"), QStringLiteral("no")});
    ASSERT_TRUE(waitUntil([] { return windowManagerRuns(); }));
    ASSERT_FALSE(CompositingManager::isRunning());
    // Each picture is saved as name-theme.png in the chosen folder.
    const auto save = [&](const QImage &picture, const QString &name, const QString &theme) {
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name + u'-' + theme + QStringLiteral(".png"))));
    };
    // Runs the event loop for 300 ms, so pending events are handled before a picture is taken.
    const auto settle = [] { testing_support::spin(std::chrono::milliseconds(300)); };

    // Every popup, the composer with emoji, the reaction picker and the toast are pictured once
    // per theme, with the theme applied before any of them opens.
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString theme = mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
        ThemeManager::instance().setThemeMode(mode);
        ThemeManager::instance().apply();
        for (const Popup &popup : popups()) {
            QWidget *window = popup.open();
            ASSERT_NE(window, nullptr) << popup.name;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            settle();
            // Taken with 24 pixels around the window; the name turns spaces into hyphens and drops
            // question marks, so "sign out?" in the light theme becomes sign-out-light.png.
            save(onScreen(window, 24), QString::fromLatin1(popup.name).replace(u' ', u'-').remove(u'?'), theme);
            dismiss(window);
        }

        // Emoji in the composer, typed and picked, with the panel open.
        ComposerScene scene;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        scene.bar->setText(QStringLiteral("Good morning 😂 the fix works ❤️ see you at 10 😮"));
        // Opens the emoji panel, switches it to tab 1 and picks an emoji, so the field holds both
        // typed and picked emoji.
        scene.bar->toggleEmojiPanel();
        scene.bar->emojiPicker()->showTab(1);
        scene.bar->emojiPicker()->pick(QStringLiteral("😢"));
        settle();
        save(onScreen(&scene.window), QStringLiteral("composer-emoji"), theme);

        // The reaction picker over the composer.
        auto *picker = new ReactionPicker({QStringLiteral("❤️")}, &scene.window);
        // Placed 80 pixels above the point 200 pixels into the bar, so the picker overlaps the
        // composer in the picture.
        picker->popupAt(scene.bar->mapToGlobal(QPoint(200, 0)) - QPoint(0, 80), &scene.window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        settle();
        save(onScreen(&scene.window), QStringLiteral("reaction-picker-over-composer"), theme);
        dismiss(picker);

        // A toast over the composer: a click through it reaches the field, and typing goes there.
        scene.bar->toggleEmojiPanel();
        // With the panel closed and the text cleared, the final text check compares only what is
        // typed below.
        scene.bar->clear();
        ASSERT_TRUE(waitUntil([&] { return !scene.bar->emojiPicker()->isVisible(); }));
        // The click goes to the centre of the toast host's geometry; the text check afterwards
        // shows whether that click passed through to the field and gave it focus.
        SnackBarHost *host = SnackBarHost::of(scene.bar);
        host->showSnackBar(appSnackBar(FallbackTranslations::translate(QStringLiteral("messageCopiedToClipboard"))));
        settle();
        const QPoint onToast = host->geometry().center();
        QTest::mouseClick(scene.window.windowHandle(), Qt::LeftButton, {}, onToast);
        // Keys go to whichever widget has focus; when none has, nothing is typed and the text
        // check reports it.
        if (QWidget *focused = QApplication::focusWidget()) {
            QTest::keyClicks(focused, QStringLiteral("typed with the toast on top"));
        }
        settle();
        EXPECT_EQ(scene.bar->text(), QStringLiteral("typed with the toast on top"));
        save(onScreen(&scene.window), QStringLiteral("toast-over-composer"), theme);
    }
    // The window manager is stopped and awaited, so it does not outlive the test.
    windowManager.terminate();
    windowManager.waitForFinished();
}

}  // namespace
