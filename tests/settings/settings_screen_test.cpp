/*
 * Drives SettingsScreen end to end against the fake backend in both of its forms: the full page
 * reached through the router, and the compact form inside a SettingsDialog shown through the
 * global navigator. Each test acts as a user would, clicking named rows and buttons, answering the
 * confirmation, language and developer-access dialogs or pressing Escape. It then checks the auth
 * and configuration cubits, the stored configuration, the secure values, the backend's request log
 * and the notifications the fixture recorded. Profile-photo tests either feed the stub picker's
 * bytes or go through the real file dialog and crop page, and check the upload, the cache and the
 * button state.
 */
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include "core/detached.h"
#include "localization/translations_delegate.h"
#include "platform/desktop/file_dialog_folders.h"
#include "scoped_home.h"
#include "screens/auth/login_screen.h"
#include "settings_fixture.h"
#include "ui/common/app_form_field.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/common/settings_dialog.h"
#include "ui/profile_photo/profile_image_cache.h"
#include "ui/profile_photo/profile_photo_circle.h"
#include "ui/profile_photo/profile_picture_crop_screen.h"
#include "ui/settings/profile_card.h"

using testing_support::waitUntil;

namespace {

// Adds the dialog form: openDialog shows a SettingsDialog without blocking the test and records
// how it ends in dialogResult and dialogDone.
class SettingsScreenTest : public SettingsTest {
protected:
    SettingsScreen *settingsPage() const { return page<SettingsScreen>(); }

    // The compact form inside the settings dialog, opened as the tray opens it; the
    // dialog's result lands in `dialogResult`.
    SettingsScreen *openDialog() {
        auto *dialog = new SettingsDialog(screens);
        dialogDone = false;
        dialogResult = {};
        // The coroutine runs without being awaited, so the test carries on while the dialog is
        // open; dialogDone flips only once showDialog completes.
        Detached::run(showAndRemember(dialog), QStringLiteral("test settings dialog"));
        waitUntil([&] { return dialog->isVisible(); });
        // Null if the dialog's body is not a SettingsScreen.
        return qobject_cast<SettingsScreen *>(dialog->body());
    }

    QCoro::Task<void> showAndRemember(QDialog *dialog) {
        // The result is whatever the navigator yields when the dialog closes, e.g.
        // kDeveloperOptionsResult after the gate opens.
        dialogResult = co_await GlobalNavigator::instance().showDialog(dialog);
        dialogDone = true;
    }

    // Enters `code` in the access dialog and presses unlock.
    void enterCode(const QString &code) {
        QDialog *gate = waitForDialog(QStringLiteral("developerAccessDialog"));
        ASSERT_NE(gate, nullptr);
        // The field's text is set directly rather than typed key by key.
        child<QLineEdit>(gate, QStringLiteral("accessCodeField"))->setText(code);
        click(gate, QStringLiteral("unlockButton"));
    }

    QVariant dialogResult;
    bool dialogDone = false;
};

TEST_F(SettingsScreenTest, ThemeAndLanguageChangesReachTheConfigurationAndItsStoredForm) {
    signIn();
    // German is offered once there is a table for it.
    LocalesStore::instance().setRoot(
        {{QStringLiteral("de"), {{QStringLiteral("settings"), QStringLiteral("Einstellungen")}}}},
        QDateTime::currentDateTimeUtc());
    struct Case {
        const char *name;
        bool fullPage;
    };
    for (const Case &c : {Case{"page", true}, Case{"dialog", false}}) {
        SCOPED_TRACE(c.name);
        // Each pass starts from light mode and US English, so the changes below are real changes
        // on the second pass too.
        configuration->updateDarkMode(false);
        configuration->updateLocale(Locale(QStringLiteral("en"), QStringLiteral("US")));
        testing_support::spin(std::chrono::milliseconds(20));
        SettingsScreen *screen = nullptr;
        if (c.fullPage) {
            open(RoutePaths::settings);
            screen = settingsPage();
        } else {
            screen = openDialog();
        }
        ASSERT_NE(screen, nullptr);
        auto *toggle = child(screen, QStringLiteral("darkModeSwitch"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_FALSE(toggle->isChecked());
        toggle->click();
        ASSERT_TRUE(waitUntil([&] { return configuration->state().isDarkMode == true; }));

        if (c.fullPage) {
            click(screen, QStringLiteral("languageRow"));
            QDialog *picker = waitForDialog(QStringLiteral("languagePicker"));
            ASSERT_NE(picker, nullptr);
            auto *list = child<QListWidget>(picker, QStringLiteral("languageList"));
            const QList<QListWidgetItem *> german =
                list->findItems(QStringLiteral("German (Germany)"), Qt::MatchExactly);
            ASSERT_EQ(german.size(), 1);
            // The list's itemClicked signal is emitted directly, as a click on that row would emit
            // it.
            Q_EMIT list->itemClicked(german.first());
            EXPECT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("languagePicker")); }));
        } else {
            auto *dropDown = child<QComboBox>(screen, QStringLiteral("languageDropDown"));
            ASSERT_NE(dropDown, nullptr);
            const int index = dropDown->findText(QStringLiteral("German (Germany)"));
            ASSERT_GE(index, 0);
            // The drop-down's activated signal is emitted, as a user's selection emits it.
            Q_EMIT dropDown->activated(index);
        }
        ASSERT_TRUE(waitUntil(
            [&] { return appLocale(configuration->state()) == Locale(QStringLiteral("de"), QStringLiteral("DE")); }));
        // The choices are stored for the next start.
        ASSERT_TRUE(waitUntil([&] {
            const QJsonObject stored = storage->read(AppConfigurationCubit::kStorageKey).toObject();
            return stored.value(QStringLiteral("isDarkMode")).toBool() &&
                   stored.value(QStringLiteral("languageCode")).toString() == QStringLiteral("de");
        }));
        // The screen shows them after its rebuild.
        screen->repaintScheduler()->flush();
        screen = c.fullPage
                     ? settingsPage()
                     : qobject_cast<SettingsScreen *>(
                           static_cast<SettingsDialog *>(GlobalNavigator::instance().openDialogs().last())->body());
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(child(screen, QStringLiteral("darkModeSwitch"))->isChecked());
        if (c.fullPage) {
            // The page's label names the language alone, German, while the drop-down shows the
            // full entry, German (Germany).
            EXPECT_EQ(child<QLabel>(screen, QStringLiteral("currentLanguage"))->text(), QStringLiteral("German"));
        } else {
            EXPECT_EQ(child<QComboBox>(screen, QStringLiteral("languageDropDown"))->currentText(),
                      QStringLiteral("German (Germany)"));
            // Closing the dialog here leaves no dialog open for TearDown.
            GlobalNavigator::instance().popUntilFirst();
            testing_support::spin(std::chrono::milliseconds(20));
        }
    }
}

// The pickers offer the languages the backend has tables for (English is bundled), and
// choosing one puts its words on the open screen at once.
TEST_F(SettingsScreenTest, OnlyLanguagesWithATableAreOfferedAndChoosingOneRetranslatesTheScreen) {
    const QJsonObject german{{QStringLiteral("settings"), QStringLiteral("Einstellungen")},
                             {QStringLiteral("language"), QStringLiteral("Sprache")},
                             {QStringLiteral("darkMode"), QStringLiteral("Dunkelmodus")}};
    // German gets a three-word table and fr_FR an empty one.
    backend.store().locales = QJsonObject{{QStringLiteral("de"), german}, {QStringLiteral("fr_FR"), QJsonObject()}};
    configuration->updateLocale(Locale(QStringLiteral("en"), QStringLiteral("US")));
    // The selected language reaches the tables as the root widget passes it on.
    QObject::connect(configuration.get(), &CubitBase::stateChanged, configuration.get(), [this] {
        if (const std::optional<Locale> locale = appLocale(configuration->state())) {
            Localizations::instance().setLocale(*locale);
        }
    });
    Localizations::instance().setLocale(Locale(QStringLiteral("en"), QStringLiteral("US")));
    // The delegate fetches tables from the backend's /getLocales; the wait ensures a table is
    // loaded before the page is built.
    Localizations::instance().setDelegate(
        std::make_shared<TranslationsDelegate>(backend.baseUrl() + QStringLiteral("/getLocales")));
    ASSERT_TRUE(waitUntil([] { return Localizations::instance().current() != nullptr; }));

    // Empty while there is no settings page or title yet, so the waits below simply retry.
    auto titleText = [&] {
        auto *title =
            settingsPage() != nullptr ? child<QLabel>(settingsPage(), QStringLiteral("settingsTitle")) : nullptr;
        return title != nullptr ? title->text() : QString();
    };
    open(RoutePaths::settings);
    EXPECT_EQ(titleText(), QStringLiteral("Settings"));
    click(settingsPage(), QStringLiteral("languageRow"));
    QDialog *picker = waitForDialog(QStringLiteral("languagePicker"));
    ASSERT_NE(picker, nullptr);
    auto *list = child<QListWidget>(picker, QStringLiteral("languageList"));
    QStringList offered;
    for (int row = 0; row < list->count(); ++row) {
        offered << list->item(row)->text();
    }
    // A table keyed by the bare code de offers both German regions, and the bundled English is
    // offered for its regions as well.
    for (const char *name : {"German (Germany)", "German (Austria)", "English (United States)", "English (India)"}) {
        EXPECT_TRUE(offered.contains(QLatin1String(name))) << name;
    }
    // No table, or an empty one: switching would change nothing.
    for (const char *name : {"French (France)", "French (Canada)", "Japanese (Japan)"}) {
        EXPECT_FALSE(offered.contains(QLatin1String(name))) << name;
    }
    const QList<QListWidgetItem *> choice = list->findItems(QStringLiteral("German (Germany)"), Qt::MatchExactly);
    ASSERT_EQ(choice.size(), 1);
    Q_EMIT list->itemClicked(choice.first());
    // The title changes on the open page without reopening it.
    EXPECT_TRUE(waitUntil([&] { return titleText() == QStringLiteral("Einstellungen"); })) << titleText().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        auto *current = child<QLabel>(settingsPage(), QStringLiteral("currentLanguage"));
        return current != nullptr && current->text() == QStringLiteral("German");
    }));

    // The compact form offers the same list.
    SettingsScreen *compact = openDialog();
    ASSERT_NE(compact, nullptr);
    auto *dropDown = child<QComboBox>(compact, QStringLiteral("languageDropDown"));
    ASSERT_NE(dropDown, nullptr);
    QStringList dropDownNames;
    for (int row = 0; row < dropDown->count(); ++row) {
        dropDownNames << dropDown->itemText(row);
    }
    // The same names in the same order as the page's list.
    EXPECT_EQ(dropDownNames, offered);
    EXPECT_EQ(dropDown->currentText(), QStringLiteral("German (Germany)"));
}

TEST_F(SettingsScreenTest, ALocaleOutsideTheListShowsItsOwnTextForm) {
    configuration->updateLocale(Locale(QStringLiteral("de"), QStringLiteral("LI")));
    open(RoutePaths::settings);
    // de_LI has no entry in the list, so the label shows the locale's own code form.
    EXPECT_EQ(child<QLabel>(settingsPage(), QStringLiteral("currentLanguage"))->text(), QStringLiteral("de_LI"));
}

TEST_F(SettingsScreenTest, SignedOutNeitherFormShowsTheProfileOrTheAccountActions) {
    open(RoutePaths::settings);
    SettingsScreen *screen = settingsPage();
    ASSERT_NE(screen, nullptr);
    // Without a signed-in client no profile card is built and there is no sign-out row.
    EXPECT_EQ(screen->profileCard(), nullptr);
    EXPECT_EQ(child<QWidget>(screen, QStringLiteral("logoutRow")), nullptr);
    EXPECT_NE(child<QWidget>(screen, QStringLiteral("developerRow")), nullptr);  // always on the page
    SettingsScreen *compact = openDialog();
    EXPECT_EQ(compact->profileCard(), nullptr);
    EXPECT_EQ(child<QWidget>(compact, QStringLiteral("logoutRow")), nullptr);
}

TEST_F(SettingsScreenTest, TheDialogOffersDeveloperOptionsOnlyToADeveloperAccount) {
    signIn();
    // The chats page stands behind the dialog, as when the dialog is opened from the tray.
    open(RoutePaths::chats);
    SettingsScreen *compact = openDialog();
    EXPECT_NE(compact->profileCard(), nullptr);
    EXPECT_EQ(child<QWidget>(compact, QStringLiteral("developerRow")), nullptr);
    GlobalNavigator::instance().popUntilFirst();
    testing_support::spin(std::chrono::milliseconds(20));

    // The backend's developer flag only reaches the app through a fresh getClient; a dialog opened
    // after that shows the row.
    backend.store().clientByEmail(kEmail)->isDeveloper = true;
    testing_support::await(auth->getClient());
    ASSERT_TRUE(auth->state().isDeveloper);
    compact = openDialog();
    EXPECT_NE(child<QWidget>(compact, QStringLiteral("developerRow")), nullptr);
}

TEST_F(SettingsScreenTest, TheDeveloperGateTakesTheConfiguredCodeTrimmedAndNothingElse) {
    accessCode = QStringLiteral("424242");  // a setting, not the shipped default
    open(RoutePaths::settings);
    struct Attempt {
        const char *name;
        QString code;
        bool unlocks;
    };
    // The attempts run in order on the same gate: two wrong codes, then the configured code with
    // blanks around it, which trimming accepts.
    const Attempt attempts[] = {
        {"shipped default", QStringLiteral("205913"), false},
        {"one character more", QStringLiteral("4242421"), false},
        {"blank around it", QStringLiteral("  424242 "), true},
    };
    click(settingsPage(), QStringLiteral("developerRow"));
    for (const Attempt &attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        enterCode(attempt.code);
        testing_support::spin(std::chrono::milliseconds(20));
        if (!attempt.unlocks) {
            QDialog *gate = waitForDialog(QStringLiteral("developerAccessDialog"));
            ASSERT_NE(gate, nullptr) << "a wrong code keeps the dialog open";
            EXPECT_TRUE(child<QLabel>(gate, QStringLiteral("accessCodeError"))->isVisible());
        }
    }
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::developerOptions; }));
    // Neither the wrong attempts nor the unlock produce a notification.
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();
}

TEST_F(SettingsScreenTest, CancellingTheGateComplainsOnlyAfterAWrongAttempt) {
    open(RoutePaths::settings);
    click(settingsPage(), QStringLiteral("developerRow"));
    click(waitForDialog(QStringLiteral("developerAccessDialog")), QStringLiteral("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("developerAccessDialog")); }));
    testing_support::spin(std::chrono::milliseconds(20));
    // Cancelling before any attempt is silent.
    EXPECT_TRUE(shown.isEmpty());

    click(settingsPage(), QStringLiteral("developerRow"));
    enterCode(QStringLiteral("000000"));
    click(waitForDialog(QStringLiteral("developerAccessDialog")), QStringLiteral("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    // After one wrong attempt, cancelling shows a single error with the invalid-code text.
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: ") +
                                 FallbackTranslations::translate(QStringLiteral("developerInvalidCodeNotification"))});
    EXPECT_EQ(router.location(), RoutePaths::settings);
}

TEST_F(SettingsScreenTest, TheDialogClosesWithItsResultWhenTheGateOpens) {
    signIn();
    backend.store().clientByEmail(kEmail)->isDeveloper = true;
    testing_support::await(auth->getClient());
    open(RoutePaths::chats);
    SettingsScreen *compact = openDialog();
    click(compact, QStringLiteral("developerRow"));
    // The default code works here because this test leaves accessCode unchanged.
    enterCode(QStringLiteral("205913"));
    ASSERT_TRUE(waitUntil([&] { return dialogDone; }));
    EXPECT_EQ(dialogResult.toString(), SettingsDialog::kDeveloperOptionsResult);
    // The dialog closes with the result instead of navigating on its own, and no dialog is left
    // open.
    EXPECT_TRUE(GlobalNavigator::instance().openDialogs().isEmpty());
}

TEST_F(SettingsScreenTest, SignOutAsksFirstThenForgetsThePasswordButKeepsTheEmail) {
    signIn();
    backend.store().clientByEmail(kEmail)->isDeveloper = true;
    testing_support::await(auth->getClient());
    open(RoutePaths::settings);
    click(settingsPage(), QStringLiteral("logoutRow"));
    click(waitForDialog(QStringLiteral("logoutDialog")), QStringLiteral("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("logoutDialog")); }));
    // Cancel keeps the client signed in.
    EXPECT_TRUE(auth->state().isLoggedIn);

    click(settingsPage(), QStringLiteral("logoutRow"));
    click(waitForDialog(QStringLiteral("logoutDialog")), QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::login; }));
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_FALSE(dialogOpen(QStringLiteral("logoutDialog")));
    EXPECT_TRUE(shown.contains(QStringLiteral("success: Logged out successfully")));
    // The confirmed sign-out drops the saved password but keeps the saved e-mail.
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_password")));
    EXPECT_EQ(secure.values.value(QStringLiteral("saved_email")), kEmail);
    // Kept on purpose across the sign-out.
    EXPECT_TRUE(auth->state().isDeveloper);

    // The silent re-login has nothing to sign in with; the sign-in form shows the e-mail alone.
    backend.clearLog();
    // Without a saved password the silent re-login fails without sending any /login request.
    EXPECT_FALSE(testing_support::await(auth->tryAutoLoginFromSavedCredentials()));
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 0);
    SignInServices signIn;
    signIn.secureStore = &secure;
    // A fresh sign-in page reading the same secure store shows the kept e-mail, an empty password
    // and remember-me still on.
    LoginScreen login(false, signIn, 0);
    ASSERT_TRUE(waitUntil([&] { return login.emailField()->text() == kEmail; }));
    EXPECT_TRUE(login.passwordField()->text().isEmpty());
    EXPECT_TRUE(login.rememberMe());
}

TEST_F(SettingsScreenTest, AForcedSignOutKeepsTheSilentReLogin) {
    signIn();
    // Unlike the settings sign-out, a logout called on the cubit directly leaves the saved
    // password, so the silent re-login succeeds.
    testing_support::await(auth->logout());
    EXPECT_EQ(secure.values.value(QStringLiteral("saved_password")), kPassword);
    EXPECT_TRUE(testing_support::await(auth->tryAutoLoginFromSavedCredentials()));
}

TEST_F(SettingsScreenTest, DeletingTheAccountAsksFirstFromTheDialogForm) {
    signIn();
    open(RoutePaths::chats);
    click(openDialog(), QStringLiteral("deleteAccountRow"));
    // The settings dialog gives way to the confirmation.
    QDialog *confirm = waitForDialog(QStringLiteral("deleteAccountDialog"));
    ASSERT_NE(confirm, nullptr);
    // Only the confirmation is open, since the settings dialog closed to make way for it.
    EXPECT_EQ(GlobalNavigator::instance().openDialogs().size(), 1);
    click(confirm, QStringLiteral("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("deleteAccountDialog")); }));
    EXPECT_EQ(backend.countOf(QStringLiteral("/deleteAccount")), 0);

    // The settings dialog is opened again because the first one closed.
    click(openDialog(), QStringLiteral("deleteAccountRow"));
    click(waitForDialog(QStringLiteral("deleteAccountDialog")), QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return !auth->state().isLoggedIn; }));
    // Confirming sends exactly one deletion request and signs out, and the sign-out hook moves the
    // router to the login page.
    EXPECT_EQ(backend.countOf(QStringLiteral("/deleteAccount")), 1);
    EXPECT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("deleteAccountDialog")); }));
    EXPECT_EQ(router.location(), RoutePaths::login);
}

TEST_F(SettingsScreenTest, AFailedDeletionIsLoggedAndTheClientStaysSignedIn) {
    signIn();
    // The backend answers the deletion with status 500 and a message.
    backend.failWithMessage(QStringLiteral("/deleteAccount"), 500, QStringLiteral("not now"));
    open(RoutePaths::settings);
    click(settingsPage(), QStringLiteral("deleteAccountRow"));
    click(waitForDialog(QStringLiteral("deleteAccountDialog")), QStringLiteral("confirmButton"));
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen(QStringLiteral("deleteAccountDialog")); }));
    EXPECT_TRUE(auth->state().isLoggedIn);
    // The dialog still closes, the client stays signed in and the failure is written to the log.
    EXPECT_TRUE(logged(QStringLiteral("Account deletion failed: ")));
}

// Escape ends each dialog of the page as its Cancel does: nothing is signed out,
// deleted, unlocked or switched, and nothing is said.
TEST_F(SettingsScreenTest, EscapeClosesEachDialogAsItsCancelDoes) {
    signIn();
    configuration->updateLocale(Locale(QStringLiteral("en"), QStringLiteral("US")));
    // Snapshot of the configuration to compare after the four Escapes; the language picker must
    // leave it unchanged.
    const AppConfigurationState configured = configuration->state();
    open(RoutePaths::settings);
    struct Case {
        const char *name;
        QString row;
        QString dialog;
    };
    const Case cases[] = {
        {"sign out", QStringLiteral("logoutRow"), QStringLiteral("logoutDialog")},
        {"delete account", QStringLiteral("deleteAccountRow"), QStringLiteral("deleteAccountDialog")},
        {"developer access", QStringLiteral("developerRow"), QStringLiteral("developerAccessDialog")},
        {"language", QStringLiteral("languageRow"), QStringLiteral("languagePicker")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        click(settingsPage(), c.row);
        pressEscapeIn(waitForDialog(c.dialog));
        // Each Escape must close its dialog before the next row is clicked.
        EXPECT_TRUE(waitUntil([&] { return !dialogOpen(c.dialog); }));
    }
    testing_support::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(auth->state().isLoggedIn);
    EXPECT_EQ(backend.countOf(QStringLiteral("/deleteAccount")), 0);
    EXPECT_EQ(router.location(), RoutePaths::settings);
    EXPECT_TRUE(configuration->state() == configured) << configuration->state().toString().toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u'|').toStdString();

    // After a wrong code, Escape complains as Cancel does.
    click(settingsPage(), QStringLiteral("developerRow"));
    enterCode(QStringLiteral("000000"));
    QDialog *gate = waitForDialog(QStringLiteral("developerAccessDialog"));
    ASSERT_NE(gate, nullptr);
    // Focus goes to the code field so that the key lands on a widget inside the gate, as
    // pressEscapeIn requires.
    child<QLineEdit>(gate, QStringLiteral("accessCodeField"))->setFocus();
    pressEscapeIn(gate);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: ") +
                                 FallbackTranslations::translate(QStringLiteral("developerInvalidCodeNotification"))});
    EXPECT_EQ(router.location(), RoutePaths::settings);
}

// While the sign-out or the deletion runs, Cancel is disabled and Escape leaves the
// dialog where it is; it closes once the work ends.
TEST_F(SettingsScreenTest, EscapeLeavesABusyConfirmationOpen) {
    PushMessageToken token;  // sign-out asks the backend to drop it: a request to hold
    token.token = QStringLiteral("device-token-1");
    token.type = QStringLiteral("fcm");
    struct Case {
        const char *name;
        QString row;
        QString dialog;
        QString heldPath;
    };
    const Case cases[] = {
        {"sign-out", QStringLiteral("logoutRow"), QStringLiteral("logoutDialog"),
         QStringLiteral("/setPushMessageTokens")},
        {"deletion", QStringLiteral("deleteAccountRow"), QStringLiteral("deleteAccountDialog"),
         QStringLiteral("/deleteAccount")},  // last: the account may be gone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Signing in again on each pass, since the previous pass ended signed out; the token sync
        // gives the sign-out a push-token request to hold.
        signIn();
        testing_support::await(auth->syncPushMessageTokens({token}));
        open(RoutePaths::settings);
        // The backend holds requests on this path until releaseStalled, which keeps the
        // confirmation busy.
        backend.stall(c.heldPath);
        click(settingsPage(), c.row);
        QDialog *dialog = waitForDialog(c.dialog);
        ASSERT_NE(dialog, nullptr);
        click(dialog, QStringLiteral("confirmButton"));
        ASSERT_TRUE(waitUntil([&] { return backend.stalledCount() == 1; }));
        EXPECT_FALSE(child(dialog, QStringLiteral("cancelButton"))->isEnabled());
        pressEscapeIn(dialog);
        EXPECT_TRUE(dialogOpen(c.dialog));
        EXPECT_TRUE(dialog->isVisible());
        // Once the held request is released the work ends and the dialog closes.
        backend.releaseStalled();
        EXPECT_TRUE(waitUntil([&] { return !dialogOpen(c.dialog); }));
    }
}

TEST_F(SettingsScreenTest, AChangedPhotoIsUploadedAndTheOldPictureLeavesTheCache) {
    signIn();
    open(RoutePaths::settings);
    QImage square(64, 64, QImage::Format_RGB32);
    square.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "JPEG");
    // The stub picker returns these JPEG bytes each time it is asked.
    pickedImage = jpeg;

    // A first picture, then a second one: the first one's cached copy is gone.
    testing_support::await(settingsPage()->changeProfilePhoto());
    ASSERT_TRUE(auth->state().profilePicture.has_value());
    const QString first = auth->state().profilePicture->fileUrl;
    // Waiting until the first picture is cached means the later null check shows an eviction, not
    // a picture that was never loaded.
    ASSERT_TRUE(waitUntil([&] { return !ProfileImageCache::instance().cached(first).isNull(); }));
    testing_support::await(settingsPage()->changeProfilePhoto());
    EXPECT_EQ(backend.countOf(QStringLiteral("/updateClientProfilePicture")), 2);
    EXPECT_NE(auth->state().profilePicture->fileUrl, first);
    EXPECT_TRUE(ProfileImageCache::instance().cached(first).isNull());
    EXPECT_FALSE(settingsPage()->uploading());
    ASSERT_TRUE(waitUntil([&] {
        return settingsPage()->profileCard() != nullptr && settingsPage()->profileCard()->photo()->showsPicture();
    }));
}

// Through the file dialog and the crop page as a user goes: the picture is cropped and
// uploaded, and a failed upload gives the button back with the error shown.
TEST_F(SettingsScreenTest, APickedFileGoesThroughTheCropPageToTheUpload) {
    realFilePicker = true;
    signIn();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("me.png"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "PNG"));
    open(RoutePaths::settings);

    // Picks `path` in the file dialog the button opens, then applies the crop.
    auto changeTo = [&](const QString &path) {
        ASSERT_NE(settingsPage()->profileCard(), nullptr);
        // Waits until the button is enabled before each click, so a second change starts only
        // after the previous upload has given the button back.
        ASSERT_TRUE(waitUntil([&] { return settingsPage()->profileCard()->changePhotoButton()->isEnabled(); }));
        settingsPage()->profileCard()->changePhotoButton()->click();
        QFileDialog *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The file dialog cannot be reached through the page, so it is looked for among the
            // top-level widgets as the visible QFileDialog.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog != nullptr && dialog->isVisible()) {
                    picker = dialog;
                }
            }
            return picker != nullptr;
        })) << "no file dialog opened";
        picker->selectFile(path);
        QMetaObject::invokeMethod(picker, "accept");  // the Open button
        auto *crop =
            qobject_cast<ProfilePictureCropScreen *>(waitForDialog(QStringLiteral("profilePictureCropScreen")));
        ASSERT_NE(crop, nullptr) << "the crop page did not open";
        EXPECT_TRUE(crop->isVisible());
        crop->applyButton()->click();
    };

    changeTo(picture);
    ASSERT_TRUE(waitUntil([&] { return !settingsPage()->uploading(); })) << "the upload never ended";
    ASSERT_EQ(backend.countOf(QStringLiteral("/updateClientProfilePicture")), 1);
    ASSERT_TRUE(auth->state().profilePicture.has_value());
    const QString first = auth->state().profilePicture->fileUrl;
    ASSERT_TRUE(waitUntil([&] {
        return settingsPage()->profileCard() != nullptr && settingsPage()->profileCard()->photo()->showsPicture();
    }));

    // The second upload fails with status 500: the old picture must stay, the button must come
    // back, an error must be shown and the failure must be logged.
    backend.failWithMessage(QStringLiteral("/updateClientProfilePicture"), 500, QStringLiteral("storage is full"));
    // Cleared so that the last entry checked below comes from this failed upload.
    shown.clear();
    changeTo(picture);
    ASSERT_TRUE(waitUntil([&] { return !settingsPage()->uploading(); })) << "a failed upload kept the spinner";
    EXPECT_EQ(auth->state().profilePicture->fileUrl, first);
    ASSERT_TRUE(waitUntil([&] {
        return settingsPage()->profileCard() != nullptr &&
               settingsPage()->profileCard()->changePhotoButton()->isEnabled();
    }));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("error: "))) << shown.last().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Failed to update profile picture from settings")));
}

// A user started from a terminal or a source checkout finds the picture dialog in their
// Pictures folder, and the next time where the last picture came from.
TEST_F(SettingsScreenTest, ThePictureDialogOpensInPicturesThenWhereTheLastPictureCameFrom) {
    realFilePicker = true;
    signIn();
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(home.isValid() && elsewhere.isValid());
    // The temporary home gets a Pictures folder, while the picture lives elsewhere, so the second
    // opening can tell the two folders apart.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    const QString picture = elsewhere.filePath(QStringLiteral("me.png"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "PNG"));
    const ScopedHome scopedHome(home.path());
    // Forgetting any remembered folder makes the first opening fall back to Pictures.
    FileDialogFolders::forgetLastFolder();
    open(RoutePaths::settings);

    const auto openPicker = [&]() -> QFileDialog * {
        // The card gives the button back on the turn after the upload ends, as a user sees it.
        if (!waitUntil([&] { return settingsPage()->profileCard()->changePhotoButton()->isEnabled(); })) {
            return nullptr;
        }
        settingsPage()->profileCard()->changePhotoButton()->click();
        QFileDialog *picker = nullptr;
        waitUntil([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog != nullptr && dialog->isVisible()) {
                    picker = dialog;
                }
            }
            return picker != nullptr;
        });
        return picker;
    };
    const auto folderOf = [](const QFileDialog *picker) {
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal.
        return QFileInfo(picker->directory().path()).canonicalFilePath();
    };

    QFileDialog *picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(folderOf(picker), QFileInfo(home.filePath(QStringLiteral("Pictures"))).canonicalFilePath());
    picker->selectFile(picture);
    QMetaObject::invokeMethod(picker, "accept");
    auto *crop = qobject_cast<ProfilePictureCropScreen *>(waitForDialog(QStringLiteral("profilePictureCropScreen")));
    ASSERT_NE(crop, nullptr);
    crop->applyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !settingsPage()->uploading(); }));

    picker = openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(folderOf(picker), QFileInfo(elsewhere.path()).canonicalFilePath());
    // The second opening must also avoid the process's current working directory.
    EXPECT_NE(folderOf(picker), QFileInfo(QDir::currentPath()).canonicalFilePath());
    // Rejecting closes the dialog without a pick, so no upload starts; the wait confirms that none
    // is left running.
    QMetaObject::invokeMethod(picker, "reject");
    ASSERT_TRUE(waitUntil([&] { return !settingsPage()->uploading(); }));
}

TEST_F(SettingsScreenTest, ABrokenPictureAddressAsksForTheClientRecordOnce) {
    signIn();
    FakeClient *client = backend.store().clientByEmail(kEmail);
    // A picture address on the backend's origin that serves as the broken address.
    const QString broken = backend.origin() + QStringLiteral("/files/gone");
    client->profilePicture = QJsonObject{{QStringLiteral("fileUrl"), broken},
                                         {QStringLiteral("uploadedFileName"), QStringLiteral("gone")},
                                         {QStringLiteral("originalFileName"), QStringLiteral("me.jpg")}};
    testing_support::await(auth->getClient());
    // The log is cleared after the fetch above, so only the getClient calls caused by the failing
    // picture are counted.
    backend.clearLog();
    open(RoutePaths::settings);
    // Loading the broken address makes the page ask for the client record once and leaves the
    // circle showing its fallback.
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/getClient")) == 1; }));
    ProfilePhotoCircle *photo = settingsPage()->profileCard()->photo();
    EXPECT_TRUE(photo->showsFallback());
    // The same address failing again in the same circle asks no more.
    photo->setImageUrl(broken);
    // A fixed wait is used because the check is that nothing more happens.
    testing_support::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getClient")), 1);
    // Another address is worth one more try.
    photo->setImageUrl(broken + QStringLiteral("-2"));
    EXPECT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/getClient")) == 2; }));
}

}  // namespace
