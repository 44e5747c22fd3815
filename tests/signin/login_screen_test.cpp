/*
 * Tests the LoginScreen through the SignInTest fixture. The fixture supplies a fake backend that
 * counts and can delay requests per path, and a fake secure store whose values map is read and
 * seeded directly. It also supplies online and loopbackOnly flags, a shown list of user-facing
 * messages, captured logLines, and a router whose paths() gives the stack. Each test opens the
 * login route and types or clicks like a user. It then waits for a location or a state, because
 * sign-in runs asynchronously. Several tests loop over cases on one fixture, resetting the store
 * and routing to root first so each pass gets a fresh page.
 */
#include <QCheckBox>
#include <QPointer>
#include <QTcpServer>
#include <QTest>

#include "contrast.h"
#include "core/detached.h"
#include "data/api/api_error_reporting.h"
#include "data/logger/logger_repository.h"
#include "sign_in_fixture.h"
#include "ui/common/conditional_loader.h"

using testing_support::waitUntil;

namespace {

class LoginScreenTest : public SignInTest {
protected:
    // The current page as a LoginScreen; the tests treat null as "no login page shown".
    LoginScreen *login() const { return page<LoginScreen>(); }

    // Types into both fields, then clicks the button, so everything after goes through the
    // button's path, validation included.
    void signInWith(const QString &email, const QString &password) {
        type(login()->emailField(), email);
        type(login()->passwordField(), password);
        login()->signInButton()->click();
    }
};

TEST_F(LoginScreenTest, SignInSendsTheEmailTrimmedAndLowerCasedAndThePasswordAsTyped) {
    open(RoutePaths::login);
    ASSERT_NE(login(), nullptr);
    // The padded, mixed-case address must reach the backend as kEmail, while the password is sent
    // unchanged.
    signInWith(QStringLiteral("  Ada@Example.TEST \t"), kPassword);

    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    // Exactly one request: the click starts a single sign-in.
    ASSERT_EQ(backend.countOf(QStringLiteral("/login")), 1);
    const QJsonObject body = backend.requestsTo(QStringLiteral("/login")).first().jsonObject();
    EXPECT_EQ(body.value(QStringLiteral("username")).toString(), kEmail);
    EXPECT_EQ(body.value(QStringLiteral("password")).toString(), kPassword);
    // Remember me is on by default: the normalised address and the password are kept.
    EXPECT_EQ(secure.values.value(QStringLiteral("remember_me")), QStringLiteral("true"));
    EXPECT_EQ(secure.values.value(QStringLiteral("saved_email")), kEmail);
    EXPECT_EQ(secure.values.value(QStringLiteral("saved_password")), kPassword);
    EXPECT_EQ(paths(), QStringList{RoutePaths::chats});
}

TEST_F(LoginScreenTest, AnUnverifiedAddressLeadsToTheVerificationPageOnTop) {
    client().isEmailVerified = false;
    open(RoutePaths::login);
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitForLocation(RoutePaths::emailVerification));
    // The verification page is pushed on top of login instead of replacing it.
    EXPECT_EQ(paths(), (QStringList{RoutePaths::login, RoutePaths::emailVerification}));
}

TEST_F(LoginScreenTest, EmptyFieldsShowTheirMessagesAndSendNothing) {
    open(RoutePaths::login);
    login()->signInButton()->click();
    // Waits because the messages may appear after the click returns.
    ASSERT_TRUE(waitUntil([&] { return login()->emailField()->errorKey().has_value(); }));
    EXPECT_EQ(login()->emailField()->errorKey(), QStringLiteral("emailRequired"));
    EXPECT_EQ(login()->passwordField()->errorKey(), QStringLiteral("passwordRequired"));
    // The shown text is the fallback translation of the error key.
    EXPECT_EQ(login()->emailField()->errorText(), FallbackTranslations::translate(QStringLiteral("emailRequired")));
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 0);
    EXPECT_FALSE(login()->isLoading());
}

TEST_F(LoginScreenTest, OfflineSignInSaysSoAndSendsNothing) {
    online = false;
    open(RoutePaths::login);
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    // Messages arrive prefixed with their kind, here "error: ".
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: ") +
                                 FallbackTranslations::translate(QStringLiteral("noInternetConnection"))});
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 0);
    EXPECT_FALSE(login()->isLoading());
    // The failed offline attempt must leave the button usable for a retry.
    EXPECT_TRUE(login()->signInButton()->isEnabled());
}

TEST_F(LoginScreenTest, AMachineWithOnlyLoopbackSignsInToAServiceOnThisMachine) {
    // The fixture reports a machine with loopback only, while the fake backend is on this machine.
    // The test expects the sign-in to go through with no message rather than being refused as
    // offline.
    loopbackOnly = true;
    open(RoutePaths::login);
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitForLocation(RoutePaths::chats)) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.isEmpty());

    // The silent re-login at start-up follows the same rule.
    testing_support::await(auth->logout(false));
    EXPECT_TRUE(testing_support::await(auth->tryAutoLoginFromSavedCredentials())) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 2);
}

TEST_F(LoginScreenTest, AServiceThatIsNotRunningIsNamedAsSuchNotAsAMissingConnection) {
    QTcpServer closed;
    // Binding then closing a local server yields a port with nothing listening, so the sign-in
    // hits a refused connection. It must show serviceUnreachable, not the no-connection text.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();  // nothing listens there any more: the connection is refused
    http->updateBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/public").arg(port));
    open(RoutePaths::login);
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty() && !login()->isLoading(); }));
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: ") + ApiErrorText::serviceUnreachable});
}

TEST_F(LoginScreenTest, AFailedSignInStaysWithTheCubitsMessageAndEndsTheBusyState) {
    open(RoutePaths::login);
    signInWith(kEmail, QStringLiteral("wrong"));
    // The failure is awaited through the log line first, then through the end of the busy state,
    // since the two may not land together.
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Error logging in: ")); }));
    ASSERT_TRUE(waitUntil([&] { return !login()->isLoading(); }));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(paths(), QStringList{RoutePaths::login});
    // A failed sign-in must not store the password, even with remember me on.
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_password")));
    // No log line may contain the typed password.
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(QStringLiteral("wrong"))) << line.toStdString();
    }
}

// After a wrong password, offline or not, the user corrects it and presses Enter: no click
// into the field first, however the failed attempt was started.
TEST_F(LoginScreenTest, AfterAFailedSignInEnterInThePasswordFieldTriesAgain) {
    // Offline with Enter is not among the cases. The offline case sends nothing on its first try,
    // so only its retry reaches the backend.
    const struct {
        const char *name;
        bool offline;
        bool byButton;
    } cases[] = {{"wrong password, Enter", false, false},
                 {"wrong password, button", false, true},
                 {"offline, button", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the store so remembered credentials don't fill the fresh page.
        secure.values.clear();        // nothing remembered fills the form meanwhile
        router.go(RoutePaths::root);  // a fresh login page each time
        open(RoutePaths::login);
        ASSERT_NE(login(), nullptr);
        online = !c.offline;
        // The backend's count grows over the loop, so each case measures from its own starting
        // value.
        const int attempts = backend.countOf(QStringLiteral("/login"));
        type(login()->emailField(), kEmail);
        type(login()->passwordField(), c.offline ? kPassword : QStringLiteral("wrong"));
        if (c.byButton) {
            // Focus is put on the e-mail field before the button click, so the check below shows
            // that the failure itself moves focus to the password.
            login()->emailField()->lineEdit()->setFocus();
            login()->signInButton()->click();
        } else {
            login()->passwordField()->lineEdit()->setFocus();
            QTest::keyClick(view->windowHandle(), Qt::Key_Return);
        }
        ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty() && !login()->isLoading(); }));
        shown.clear();
        EXPECT_EQ(QApplication::focusWidget(), login()->passwordField()->lineEdit());

        online = true;
        // Selecting all makes the typed password replace the wrong one, with no click into the
        // field.
        login()->passwordField()->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), kPassword);
        QTest::keyClick(view->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(waitForLocation(RoutePaths::chats));
        // A wrong-password case sends two requests, the failure and the retry; the offline case
        // sends one, the retry.
        EXPECT_EQ(backend.countOf(QStringLiteral("/login")), attempts + (c.offline ? 1 : 2));
        // Signs out so the next case starts from a signed-out state.
        testing_support::await(auth->logout(false));
    }
}

TEST_F(LoginScreenTest, SigningInWithRememberMeOffForgetsTheSavedCredentials) {
    secure.values = {{QStringLiteral("saved_email"), QStringLiteral("old@example.test")},
                     {QStringLiteral("saved_password"), QStringLiteral("old")}};
    open(RoutePaths::login);
    // Waits for the saved address to fill the form before unticking, so the page has already read
    // the store.
    ASSERT_TRUE(waitUntil([&] { return login()->emailField()->text() == QStringLiteral("old@example.test"); }));
    login()->rememberMeBox()->setChecked(false);
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    // Unticking remember me stores "false" and removes both saved credentials, including ones from
    // before this sign-in.
    EXPECT_EQ(secure.values.value(QStringLiteral("remember_me")), QStringLiteral("false"));
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_email")));
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_password")));
}

TEST_F(LoginScreenTest, RememberedCredentialsFillTheFormUnlessRememberMeIsOff) {
    struct Case {
        const char *name;
        std::optional<QString> rememberMe;
        bool filled;
    };
    // An absent flag counts as on; only an explicit "false" keeps the form empty.
    for (const Case &c : {Case{"flag absent", std::nullopt, true}, Case{"flag true", QStringLiteral("true"), true},
                          Case{"flag false", QStringLiteral("false"), false}}) {
        SCOPED_TRACE(c.name);
        secure.values = {{QStringLiteral("saved_email"), kEmail}, {QStringLiteral("saved_password"), kPassword}};
        if (c.rememberMe) {
            secure.values.insert(QStringLiteral("remember_me"), *c.rememberMe);
        }
        router.go(RoutePaths::root);  // a fresh login page each time
        open(RoutePaths::login);
        ASSERT_NE(login(), nullptr);
        if (c.filled) {
            ASSERT_TRUE(waitUntil([&] { return login()->emailField()->text() == kEmail; }));
            EXPECT_EQ(login()->passwordField()->text(), kPassword);
            EXPECT_TRUE(login()->rememberMe());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !login()->rememberMe(); }));
            EXPECT_TRUE(login()->emailField()->text().isEmpty());
        }
    }
    // Filling the form is not signing in, because autoLogin was not asked for.
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 0);  // not in autoLogin mode
}

TEST_F(LoginScreenTest, AutoLoginSignsInOnceWithTheRememberedCredentials) {
    secure.values = {{QStringLiteral("remember_me"), QStringLiteral("true")},
                     {QStringLiteral("saved_email"), kEmail},
                     {QStringLiteral("saved_password"), kPassword}};
    // Replies are held for 200 ms so the busy state lasts long enough to press the button during
    // it.
    backend.delayReplies(QStringLiteral("/login"), std::chrono::milliseconds(200));
    open(RoutePaths::login, QVariantMap{{QStringLiteral("autoLogin"), true}});
    ASSERT_NE(login(), nullptr);
    EXPECT_TRUE(login()->autoLogin());
    // Pressing the button while the automatic sign-in runs starts no second one.
    ASSERT_TRUE(waitUntil([&] { return login()->isLoading(); }));
    // Both the button and the password field's submitted signal are tried while busy; neither may
    // start a second request.
    login()->signInButton()->click();
    Q_EMIT login()->passwordField()->submitted();
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    // Gives a stray second request time to reach the backend before counting.
    testing_support::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 1);
}

TEST_F(LoginScreenTest, AutoLoginWithoutRememberedCredentialsWaitsForTheUser) {
    open(RoutePaths::login, QVariantMap{{QStringLiteral("autoLogin"), true}});
    // Waits long enough for a sign-in to have started had there been one.
    testing_support::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 0);
    EXPECT_EQ(paths(), QStringList{RoutePaths::login});
}

TEST_F(LoginScreenTest, TurningAutoLoginOnForTheShownPageSignsIn) {
    open(RoutePaths::login);
    // The credentials are stored only after the login page is shown. Going to the same route with
    // autoLogin must sign in from that page.
    secure.values = {{QStringLiteral("saved_email"), kEmail}, {QStringLiteral("saved_password"), kPassword}};
    router.go(RoutePaths::login, QVariantMap{{QStringLiteral("autoLogin"), true}});
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 1);
}

TEST_F(LoginScreenTest, LinksOpenRegistrationAndPasswordReset) {
    open(RoutePaths::login);
    QWidget *signUp = login()->findChild<QWidget *>(QStringLiteral("signUpLink"));
    ASSERT_NE(signUp, nullptr);
    // The link's activated signal is called by name through the meta-object.
    QMetaObject::invokeMethod(signUp, "activated");
    ASSERT_TRUE(waitForLocation(RoutePaths::registration));
    EXPECT_EQ(paths(), (QStringList{RoutePaths::login, RoutePaths::registration}));
    router.pop();
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
    QMetaObject::invokeMethod(login()->findChild<QWidget *>(QStringLiteral("forgotPassword")), "activated");
    ASSERT_TRUE(waitForLocation(RoutePaths::resetPassword));
}

TEST_F(LoginScreenTest, TheSignInButtonShowsOnlyTheProgressRingWhileBusy) {
    // A 300 ms delay keeps the button busy while its look is checked.
    backend.delayReplies(QStringLiteral("/login"), std::chrono::milliseconds(300));
    open(RoutePaths::login);
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitUntil([&] { return login()->isLoading(); }));
    ConditionalLoader *loader = login()->signInButton()->loader();
    EXPECT_FALSE(login()->signInButton()->isEnabled());
    EXPECT_FALSE(loader->child()->isVisible());
    EXPECT_TRUE(loader->indicator()->isVisible());
    EXPECT_EQ(loader->indicator()->size(), QSize(20, 20));
    // The busy button keeps its fill: the white ring stays readable on it.
    const QImage button = login()->signInButton()->grab().toImage();
    // Samples one pixel 6 px in from the left at mid-height. The busy button's fill there must
    // give white a contrast ratio of at least 3.
    const QColor fill = button.pixelColor(6, button.height() / 2);
    EXPECT_GE(contrastRatio(Qt::white, fill), 3.0) << fill.name().toStdString();
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
}

// A keyring that asks the user a question (to create or unlock it) answers whenever they do.
TEST_F(LoginScreenTest, SigningInAndOutGoOnWhileTheKeyringWaitsForTheUser) {
    // With the store silent, the sign-in still reaches the chats page even though the password is
    // not yet saved.
    open(RoutePaths::login);
    secure.silent = true;
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_password")));

    bool signInShown = false;
    // The second sign-out hook only records that the sign-in page would be shown.
    auth->setSignOutHooks({{}, [&] { signInShown = true; }});
    // Runs the sign-out without awaiting it, since it can't finish while the store stays silent.
    Detached::run(auth->logoutAndForgetPassword(), QStringLiteral("sign-out"));
    ASSERT_TRUE(waitUntil([&] { return signInShown; }));
    EXPECT_FALSE(auth->state().isLoggedIn);

    // Answered: the choice is saved, then the sign-out's removal runs after it.
    secure.silent = false;
    ASSERT_TRUE(waitUntil([&] { return secure.values.value(QStringLiteral("saved_email")) == kEmail; }));
    ASSERT_TRUE(waitUntil([&] { return !secure.values.contains(QStringLiteral("saved_password")); }));
}

// After the user's own sign-out the page shows the remembered e-mail, so what is left to
// type is the password, however late the keyring answers.
TEST_F(LoginScreenTest, AfterSignOutThePasswordFieldBesideTheRememberedEmailTakesTheKeyboard) {
    const struct {
        const char *name;
        bool keyringLate;  // answers only after the page has shown
    } cases[] = {{"keyring answers at once", false}, {"keyring answers after the page shows", true}};
    open(RoutePaths::login);
    signInWith(kEmail, kPassword);
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    // Each sign-out sends the router back to login.
    auth->setSignOutHooks({{}, [this] { router.go(RoutePaths::login); }});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts once the previous sign-in has saved the e-mail.
        ASSERT_TRUE(waitUntil([&] { return secure.values.value(QStringLiteral("saved_email")) == kEmail; }));
        // In the late case the store is silent, so the page shows before the saved e-mail can fill
        // it.
        secure.silent = c.keyringLate;
        Detached::run(auth->logoutAndForgetPassword(), QStringLiteral("sign-out"));
        ASSERT_TRUE(waitForLocation(RoutePaths::login));
        ASSERT_NE(login(), nullptr);
        if (c.keyringLate) {  // the page takes its first focus, in the empty e-mail field
            // With nothing filled yet, the page's first focus goes to the empty e-mail field.
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == login()->emailField()->lineEdit(); }));
        }
        secure.silent = false;
        ASSERT_TRUE(waitUntil([&] { return login()->emailField()->text() == kEmail; }));
        // Once the e-mail arrives, focus must move to the password field in both cases.
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == login()->passwordField()->lineEdit(); }));
        EXPECT_TRUE(login()->passwordField()->text().isEmpty());

        // Typing goes wherever the focus is, which must be the password field for the sign-in to
        // succeed.
        QTest::keyClicks(QApplication::focusWidget(), kPassword);
        QTest::keyClick(view->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    }
}

// Rebuilds the token store and AuthCubit over a silent keyring, then checks what a late answer
// does to the login page.
class LateKeyringTest : public LoginScreenTest {
protected:
    // A signed-in session, then a start whose keyring answers only after the sign-in
    // state was built.
    void restartWithASilentKeyring() {
        open(RoutePaths::login);
        signInWith(kEmail, kPassword);
        ASSERT_TRUE(waitForLocation(RoutePaths::chats));
        // The access token must be stored before the teardown, or the restart would have no
        // session to find.
        ASSERT_TRUE(waitUntil([&] { return secure.values.contains(AuthTokenStore::kKey); }));
        token = *auth->state().accessToken;

        router.go(RoutePaths::root);
        view.reset();
        // Runs pending deleteLater calls so the old view's widgets are destroyed before the cubit
        // and token store they used are reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auth.reset();
        tokenStore.reset();
        secure.silent = true;
        tokenStore = std::make_unique<AuthTokenStore>(secure, LoggerRepository::instance());
        // A zero start-up wait lets load() finish without the keyring's answer, so the new cubit
        // starts signed out.
        tokenStore->setStartupWait(std::chrono::milliseconds(0));
        testing_support::await(tokenStore->load());
        auth = std::make_unique<AuthCubit>(
            AuthCubit::Services{*repository, LoggerRepository::instance(), notifications, *tokenStore, secure});
        ASSERT_FALSE(auth->state().isLoggedIn);
        open(RoutePaths::login);
        ASSERT_NE(login(), nullptr);
    }

    QString token;
};

TEST_F(LateKeyringTest, AnUntouchedSignInPageGoesOnWithTheSavedSession) {
    restartWithASilentKeyring();
    // Once the keyring answers on an untouched page, the saved session is taken up with the same
    // token.
    secure.silent = false;
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    EXPECT_TRUE(auth->state().isLoggedIn);
    EXPECT_EQ(auth->state().accessToken, token);
}

TEST_F(LateKeyringTest, TypingFirstKeepsThePageAndForgetsTheSavedSession) {
    restartWithASilentKeyring();
    // Typing before the keyring answers counts as the user taking over. The late session is
    // dropped and its token removed instead of being used.
    QTest::keyClicks(login()->emailField()->lineEdit(), QStringLiteral("someone"));
    secure.silent = false;
    ASSERT_TRUE(waitUntil([&] { return !secure.values.contains(AuthTokenStore::kKey); }));
    EXPECT_EQ(paths(), QStringList{RoutePaths::login});
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_FALSE(auth->hasLateSession());
}

TEST_F(LoginScreenTest, ASignInThatEndsAfterTheUserMovedOnLeavesThemWhereTheyAre) {
    // Replies are held for 300 ms so the user can move to another page while the sign-in is still
    // running.
    backend.delayReplies(QStringLiteral("/login"), std::chrono::milliseconds(300));
    open(RoutePaths::login);
    signInWith(kEmail, kPassword);
    // A QPointer, because the login page could be destroyed before the sign-in ends.
    QPointer<LoginScreen> page = login();
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/login")) == 1; }));
    router.push(RoutePaths::resetPassword);
    ASSERT_TRUE(waitUntil([&] { return auth->state().isLoggedIn; }));
    // The sign-in ends after the session starts (the choice for next time is saved first).
    ASSERT_TRUE(waitUntil([&] { return page && !page->isLoading(); }));
    // The finished sign-in must not navigate away from the page the user moved to.
    EXPECT_EQ(paths(), (QStringList{RoutePaths::login, RoutePaths::resetPassword}));
    router.pop();
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
    EXPECT_FALSE(login()->isLoading()) << "the page is ready again when the user comes back";
}

TEST_F(LoginScreenTest, KeyboardUseTypingGoesToTheEmailFieldMessagesFollowCorrectionsReturnPressesButtons) {
    open(RoutePaths::login);
    QLineEdit *email = login()->emailField()->lineEdit();
    // At start the e-mail field has focus, so typing lands somewhere.
    EXPECT_TRUE(waitUntil([&] { return email->hasFocus(); })) << "typing at start must go somewhere";

    login()->signInButton()->click();
    ASSERT_TRUE(waitUntil([&] { return login()->emailField()->errorKey().has_value(); }));
    ASSERT_EQ(login()->emailField()->errorKey(), QStringLiteral("emailRequired"));
    // Typing one character clears the required message, and deleting it brings the message back.
    QTest::keyClicks(email, QStringLiteral("a"));
    EXPECT_FALSE(login()->emailField()->errorKey().has_value()) << "the message stays after the correction";
    QTest::keyClick(email, Qt::Key_Backspace);
    EXPECT_EQ(login()->emailField()->errorKey(), QStringLiteral("emailRequired")) << email->text().toStdString();

    QCheckBox *remember = login()->rememberMeBox();
    remember->setFocus();
    const bool before = remember->isChecked();
    // Return on the focused checkbox must toggle it.
    QTest::keyClick(remember, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return remember->isChecked() != before; }));
}

}  // namespace
