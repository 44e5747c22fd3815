/*
 * Tests the registration page on top of the sign-in fixture, with a second client who has no
 * password yet and a known activation code. Each test fills the three fields through `fill`,
 * clicks the register button, and then checks several things: the fake backend's counts and bodies
 * for /register and /login, the router's location and stack, the notifications in `shown`, and the
 * values in `secure`. The `secure` flags `silent` and `failing` are set before the click, so the
 * secure store's behaviour is fixed for the whole registration that follows.
 */
#include "sign_in_fixture.h"
#include "ui/common/entrance_transition.h"

using testing_support::waitUntil;

namespace {

// Adds the client who registers here on top of the base fixture's client, so the fixture's
// `kEmail` account and this one coexist on the fake backend.
class RegistrationScreenTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        // The third argument is the password, left empty: the new client gets a password only once
        // /register succeeds.
        newClientId = backend.addClient(QStringLiteral("Bo Client"), kNewEmail, QString());
        // The only code the fake client accepts; the refusal test sends "000000", which differs
        // from it.
        backend.store().clientByEmail(kNewEmail)->activationCode = QStringLiteral("777111");
    }

    // Null when no view exists or the current page is not a RegistrationScreen, because `page`
    // uses dynamic_cast.
    RegistrationScreen *registration() const { return page<RegistrationScreen>(); }

    // Sets each field's text directly; nothing is typed key by key, and nothing is submitted until
    // the caller clicks.
    void fill(const QString &code, const QString &password, const QString &confirmation) {
        type(registration()->activationCodeField(), code);
        type(registration()->passwordField(), password);
        type(registration()->confirmationField(), confirmation);
    }

    static inline const QString kNewEmail = QStringLiteral("bo@example.test");
    // Id returned by `addClient`, compared with the signed-in client id once the automatic sign-in
    // ends.
    qint64 newClientId = 0;
};

// All cases run on the same page, one after another, so each case's `fill` overwrites the texts of
// the case before it.
TEST_F(RegistrationScreenTest, ValidationRulesOfTheForm) {
    struct Case {
        const char *name;
        QString code, password, confirmation;
        std::optional<QString> codeError, passwordError, confirmationError;
    };
    // Worked rules: "12345" has five characters and gives passwordTooShort; "secret1 " differs
    // from "secret1" only by a trailing space and still gives passwordsDoNotMatch, so the
    // confirmation is not trimmed.
    const QList<Case> cases = {
        {"five characters are too short", "777111", "12345", "12345", {}, "passwordTooShort", {}},
        {"six characters are enough", "777111", "123456", "123457", {}, {}, "passwordsDoNotMatch"},
        {"confirmation must match exactly", "777111", "secret1", "secret1 ", {}, {}, "passwordsDoNotMatch"},
        {"activation code is required", "", "secret1", "secret1", "enterActivationCode", {}, {}},
    };
    open(RoutePaths::registration);
    ASSERT_NE(registration(), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.code, c.password, c.confirmation);
        registration()->registerButton()->click();
        EXPECT_EQ(registration()->activationCodeField()->errorKey(), c.codeError);
        EXPECT_EQ(registration()->passwordField()->errorKey(), c.passwordError);
        EXPECT_EQ(registration()->confirmationField()->errorKey(), c.confirmationError);
    }
    // Leaves 50 ms for any request a click might have started, so a zero count means that no case
    // reached the backend.
    testing_support::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(backend.countOf(QStringLiteral("/register")), 0);
}

TEST_F(RegistrationScreenTest, ARegistrationSignsInByItselfThroughTheLoginPage) {
    open(RoutePaths::login);
    router.go(RoutePaths::registration);  // as the sign-up link does, with the login page below
    ASSERT_TRUE(waitUntil([&] { return registration() != nullptr; }));
    fill(QStringLiteral("777111"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
    registration()->registerButton()->click();

    // Reaching chats requires both the registration and the sign-in that follows it.
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    ASSERT_EQ(backend.countOf(QStringLiteral("/register")), 1);
    const QJsonObject body = backend.requestsTo(QStringLiteral("/register")).first().jsonObject();
    EXPECT_EQ(body.value(QStringLiteral("activationCode")).toString(), QStringLiteral("777111"));
    EXPECT_EQ(body.value(QStringLiteral("password")).toString(), QStringLiteral("new-pass"));
    // Exactly one /login is sent, and its username is the new address, so the sign-in uses the
    // credentials that were just registered.
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 1);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/login")).first().jsonObject().value(QStringLiteral("username")),
              kNewEmail);
    EXPECT_TRUE(
        shown.contains(QStringLiteral("success: ") + FallbackTranslations::translate(QStringLiteral("registered"))));
    EXPECT_EQ(secure.values.value(QStringLiteral("remember_me")), QStringLiteral("true"));
    EXPECT_EQ(auth->state().clientId, newClientId);
}

TEST_F(RegistrationScreenTest, ARegistrationMovesOnWhileTheKeyringWaitsForTheUserAndSignsInOnceItAnswers) {
    open(RoutePaths::login);
    router.go(RoutePaths::registration);
    ASSERT_TRUE(waitUntil([&] { return registration() != nullptr; }));
    secure.silent = true;  // asking the user to create a keyring
    fill(QStringLiteral("777111"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
    registration()->registerButton()->click();
    // The page reaches login while the secure store stays silent, and no /login is sent before the
    // store answers.
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 0);

    // Once the store answers again, the pending sign-in finishes on chats, and the new password
    // has been saved.
    secure.silent = false;
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    EXPECT_EQ(secure.values.value(QStringLiteral("saved_password")), QStringLiteral("new-pass"));
}

TEST_F(RegistrationScreenTest, AReplyWithoutAnEmailStoresNothingButStillOpensTheLoginPage) {
    // A successful /register reply without an email field, which leaves nothing to remember for
    // the automatic sign-in.
    backend.scriptReply(QStringLiteral("/register"), FakeReply::data(QJsonObject{{QStringLiteral("ok"), true}}));
    open(RoutePaths::registration);
    fill(QStringLiteral("777111"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
    registration()->registerButton()->click();
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
    // The login page is still opened with `autoLogin` set in its route extra.
    EXPECT_TRUE(router.currentExtra().toMap().value(QStringLiteral("autoLogin")).toBool());
    EXPECT_TRUE(secure.values.isEmpty() || !secure.values.contains(QStringLiteral("saved_password")));
    // Gives an automatic sign-in 150 ms to start; with no saved credentials, the /login count
    // stays zero.
    testing_support::spin(std::chrono::milliseconds(150));
    EXPECT_EQ(backend.countOf(QStringLiteral("/login")), 0);  // nothing remembered, nothing sent
}

TEST_F(RegistrationScreenTest, AKeychainFailureStillFinishesTheRegistration) {
    // Every secure-store call fails; registration must still reach login and show the success
    // notice.
    secure.failing = true;
    open(RoutePaths::registration);
    fill(QStringLiteral("777111"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
    registration()->registerButton()->click();
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
    EXPECT_TRUE(
        shown.contains(QStringLiteral("success: ") + FallbackTranslations::translate(QStringLiteral("registered"))));
}

TEST_F(RegistrationScreenTest, ARefusedCodeKeepsThePageAndEndsTheBusyState) {
    open(RoutePaths::registration);
    fill(QStringLiteral("000000"), QStringLiteral("new-pass"), QStringLiteral("new-pass"));
    registration()->registerButton()->click();
    // Waits for the request first and then for the busy state to end with a notice, so the page's
    // final state is checked only after the refusal has been handled.
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/register")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !registration()->isSubmitting() && !shown.isEmpty(); }));
    // The stack still holds only the registration page, and the button can be clicked again.
    EXPECT_EQ(paths(), QStringList{RoutePaths::registration});
    EXPECT_TRUE(registration()->registerButton()->isEnabled());
}

TEST_F(RegistrationScreenTest, TheFormEntersOnceAndEndsOpaqueInPlace) {
    open(RoutePaths::registration);
    EntranceTransition *entrance = registration()->entrance();
    // The entrance must stop running at full opacity; the slide offset and the form's x position
    // then show that nothing was left shifted.
    ASSERT_TRUE(waitUntil([&] { return !entrance->isRunning() && entrance->opacity() == 1.0; }));
    EXPECT_DOUBLE_EQ(entrance->slideOffset(), 0.0);
    EXPECT_EQ(registration()->activationCodeField()->parentWidget()->pos().x(), 0);
}

TEST_F(RegistrationScreenTest, APageThatSlidesInShowsItsFormInTheSlideNotAnEmptyCardFirst) {
    open(RoutePaths::login);
    // Pushed over the login page, so the router's slide draws the new page instead of the page's
    // own entrance.
    router.push(RoutePaths::registration);
    ASSERT_TRUE(waitUntil([&] { return registration() != nullptr; }));
    EntranceTransition *entrance = registration()->entrance();
    // The slide drew the page: the form was complete in that picture and does not fade in again.
    EXPECT_FALSE(entrance->isRunning());
    EXPECT_DOUBLE_EQ(entrance->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(entrance->slideOffset(), 0.0);
}

}  // namespace
