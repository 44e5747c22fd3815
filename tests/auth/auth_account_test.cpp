// Sign-in, the silent re-login and the account operations, against the fake backend.

#include "auth_fixture.h"
#include "models/chat/chat_json.h"

namespace {

using testing_support::await;

// One row per silent re-login scenario: rememberMe is the stored remember_me text, with nullopt
// meaning no such key; the boolean fields set up storage, network and backend before the call and
// give the expected result; logFragment is checked only when it is not empty.
struct SilentLoginCase {
    const char *name;
    std::optional<QString> rememberMe;
    bool savedCredentials;
    bool online;
    bool stallLogin;
    bool keychainFails;
    bool signsIn;
    const char *logFragment;  // a line that explains the outcome ("" for none)
};

// gtest prints parameters with this in failure output, so a failing row is shown by its name
// rather than as raw struct bytes.
void PrintTo(const SilentLoginCase &row, std::ostream *out) {
    *out << row.name;
}

class SilentLoginTest : public AuthTest, public ::testing::WithParamInterface<SilentLoginCase> {};

// For each row, the login request must be sent exactly when it can succeed, the result must match
// the state, and the user must never see a notification.
TEST_P(SilentLoginTest, SignsInOnlyWithUsableSavedCredentialsInTime) {
    const SilentLoginCase &row = GetParam();
    if (row.rememberMe) {
        secure.values.insert(QStringLiteral("remember_me"), *row.rememberMe);
    }
    if (row.savedCredentials) {
        // The saved address is padded and upper-cased so that the request check below shows it is
        // trimmed and normalised to kEmail before it is sent.
        secure.values.insert(QStringLiteral("saved_email"), QStringLiteral("  ADA@example.test "));
        secure.values.insert(QStringLiteral("saved_password"), kPassword);
    }
    // The 400 ms Timing caps how long the silent login waits. The keychain failure and the offline
    // flag are set after start, so they apply to the silent login call.
    start(AuthCubit::Timing{std::chrono::milliseconds(400)});
    secure.failing = row.keychainFails;
    online = row.online;
    // A stalled /login gets no answer until releaseStalled, so the 400 ms cap expires first and
    // the call resolves false.
    if (row.stallLogin) {
        backend.stall(QStringLiteral("/login"));
    }

    EXPECT_EQ(await(auth->tryAutoLoginFromSavedCredentials()), row.signsIn);
    EXPECT_EQ(auth->state().isLoggedIn, row.signsIn);
    // A nullopt rememberMe compares unequal to "false", so an absent key allows the request. For
    // example, rememberMeAbsent is saved, online and readable, so asked is true, while
    // rememberMeFalse makes asked false.
    const bool asked =
        row.savedCredentials && row.online && row.rememberMe != QStringLiteral("false") && !row.keychainFails;
    // ASSERT rather than EXPECT, so first() below never runs on an empty request list.
    ASSERT_EQ(backend.countOf(QStringLiteral("/login")), asked ? 1 : 0);
    if (asked) {
        EXPECT_EQ(backend.requestsTo(QStringLiteral("/login")).first().jsonObject().value(QStringLiteral("username")),
                  kEmail);
    }
    // Testing the first character skips the log check for rows whose fragment is "".
    if (*row.logFragment != '\0') {
        EXPECT_TRUE(logged(QString::fromLatin1(row.logFragment))) << logLines.join(u'\n').toStdString();
    }
    EXPECT_TRUE(shown.isEmpty());
    // After the timeout, the stalled reply is released and given 200 ms to arrive; a success
    // arriving late must not sign the user in.
    if (row.stallLogin) {
        backend.releaseStalled();
        testing_support::spin(std::chrono::milliseconds(200));
        EXPECT_FALSE(auth->state().isLoggedIn);  // a late answer changes nothing
    }
}

// The last argument turns each row's name into the test's name, so each case can be filtered and
// reported on its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentLoginTest,
    ::testing::Values(
        SilentLoginCase{"rememberMeAbsent", std::nullopt, true, true, false, false, true, "silent re-auth succeeded"},
        SilentLoginCase{"rememberMeTrue", QStringLiteral("true"), true, true, false, false, true, ""},
        SilentLoginCase{"rememberMeFalse", QStringLiteral("false"), true, true, false, false, false, ""},
        SilentLoginCase{"noSavedCredentials", QStringLiteral("true"), false, true, false, false, false, ""},
        SilentLoginCase{"offline", std::nullopt, true, false, false, false, false, "skipping (offline)"},
        SilentLoginCase{"loginStallsPastTheCap", std::nullopt, true, true, true, false, false,
                        "silent re-auth timed out (network stalled)"},
        SilentLoginCase{"keychainFails", std::nullopt, true, true, false, true, false, "could not read SecureStorage"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(AuthTest, SilentLoginWithAWrongPasswordFailsQuietly) {
    secure.values.insert(QStringLiteral("saved_email"), kEmail);
    secure.values.insert(QStringLiteral("saved_password"), QStringLiteral("wrong"));
    start();
    EXPECT_FALSE(await(auth->tryAutoLoginFromSavedCredentials()));
    EXPECT_TRUE(logged(QStringLiteral("silent re-auth failed")));
    EXPECT_TRUE(shown.isEmpty());
}

// A rejected login throws, leaves the state equal to the copy taken before, and shows exactly one
// error.
TEST_F(AuthTest, LoginWithWrongCredentialsNotifiesOnceAndKeepsTheState) {
    start();
    const AuthState before = auth->state();
    EXPECT_THROW(await(auth->login(kEmail, QStringLiteral("nope"))), UnauthorizedException);
    EXPECT_EQ(auth->state(), before);
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Incorrect email or password")});
}

// A 500 from /getClient after a good login still yields the reply's id and a signed-in state, but
// with no client name.
TEST_F(AuthTest, LoginSucceedsEvenWhenTheProfileCannotBeLoaded) {
    start();
    backend.failWithMessage(QStringLiteral("/getClient"), 500, QStringLiteral("Server down"));
    const LoginResponse reply = await(auth->login(kEmail, kPassword));
    EXPECT_EQ(reply.id, clientId);
    EXPECT_TRUE(auth->state().isLoggedIn);
    EXPECT_FALSE(auth->state().clientName);
}

TEST_F(AuthTest, VerifyCodeReturnsThePayloadAndMarksTheAddressVerified) {
    backend.store().clients[clientId].isEmailVerified = false;
    start();
    signIn();
    ASSERT_FALSE(auth->state().isEmailVerified);

    // The fake backend rejects 111111 with the server's own message and leaves the flag false;
    // 123456 below is accepted.
    EXPECT_THROW(await(auth->verifyCode(111111)), BadRequestException);
    EXPECT_EQ(shown.last(), QStringLiteral("error: Invalid verification code"));
    EXPECT_FALSE(auth->state().isEmailVerified);

    const QJsonValue data = await(auth->verifyCode(123456));
    EXPECT_EQ(data.toObject().value(QStringLiteral("isEmailVerified")), QJsonValue(true));
    EXPECT_TRUE(auth->state().isEmailVerified);
    EXPECT_EQ(await(auth->requestVerificationCode()).toObject().value(QStringLiteral("sent")), QJsonValue(true));
}

// Each block clears shown first, so each comparison sees only that call's notification.
TEST_F(AuthTest, FailureTextsComeFromTheServerTheTransportOrTheFallback) {
    start();
    // A reply without a readable sign-in record: no message of its own, so the fallback.
    backend.scriptReply(QStringLiteral("/login"), FakeReply::data(QJsonObject{{QStringLiteral("id"), 1}}));
    EXPECT_THROW(await(auth->login(kEmail, kPassword)), ChatRecordError);
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Incorrect email or password.")});
    EXPECT_FALSE(auth->state().isLoggedIn);

    shown.clear();
    // The 400 reply has an empty JSON body with no message, so the text comes from the HTTP layer.
    backend.scriptReply(QStringLiteral("/requestPasswordReset"), FakeReply::raw(400, "application/json", "{}"));
    EXPECT_THROW(await(auth->requestPasswordReset(kEmail)), BadRequestException);
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Bad request")});  // the HTTP layer's own text

    shown.clear();
    // Offline, the request fails as a NetworkException and shows the fixed connection text.
    online = false;
    EXPECT_THROW(await(auth->requestPasswordReset(kEmail)), NetworkException);
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: No internet connection. Check your network and try again.")});
}

TEST_F(AuthTest, PasswordResetAndRegistration) {
    start();
    await(auth->requestPasswordReset(kEmail));
    // A wrong code fails, the right one succeeds, and logging in with the new password proves that
    // the reset took effect.
    EXPECT_THROW(await(auth->resetPassword(kEmail, QStringLiteral("new-pass"), QStringLiteral("000000"))),
                 BadRequestException);
    await(auth->resetPassword(kEmail, QStringLiteral("new-pass"), QStringLiteral("654321")));
    EXPECT_NO_THROW(await(auth->login(kEmail, QStringLiteral("new-pass"))));

    backend.store().clients[clientId].activationCode = QStringLiteral("ACT-1");
    const QJsonValue registered = await(auth->registerAccount(QStringLiteral("ACT-1"), QStringLiteral("pw-2")));
    EXPECT_EQ(registered.toObject().value(QStringLiteral("email")).toString(), kEmail);
}

TEST_F(AuthTest, DeleteAccountSignsOutAndConfirmsButAFailureOnlyNotifies) {
    start();
    signIn();
    // An empty message makes the account operation show its own fallback text, and the failed
    // delete leaves the user signed in.
    backend.failWithMessage(QStringLiteral("/deleteAccount"), 500, QString());
    EXPECT_THROW(await(auth->deleteAccount()), ServerErrorException);
    EXPECT_TRUE(auth->state().isLoggedIn);
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Could not delete the account. Please try again.")});

    secure.values.insert(QStringLiteral("remember_me"), QStringLiteral("true"));
    secure.values.insert(QStringLiteral("saved_email"), kEmail);
    secure.values.insert(QStringLiteral("saved_password"), kPassword);
    // A successful delete signs the user out and shows the sign-in page exactly once.
    await(auth->deleteAccount());
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_EQ(signInPagesShown, 1);
    // The sign-in page no longer offers the deleted account; the user's choice stays.
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_email")));
    EXPECT_FALSE(secure.values.contains(QStringLiteral("saved_password")));
    EXPECT_EQ(secure.values.value(QStringLiteral("remember_me")), QStringLiteral("true"));
    EXPECT_EQ(shown.last(), QStringLiteral("success: Your account has been deleted."));
}

TEST_F(AuthTest, ProfilePictureFromTheReplyOrFromAReload) {
    start();
    signIn();
    // The default reply to this update carries the new picture, so the state is set from it
    // without another /getClient.
    await(auth->updateProfilePicture(QByteArray("\xFF\xD8\xFF jpeg", 8)));
    ASSERT_TRUE(auth->state().profilePicture);
    EXPECT_EQ(backend.countOf(QStringLiteral("/getClient")), 1);  // only the one after sign-in
    EXPECT_EQ(shown.last(), QStringLiteral("success: Profile picture updated."));

    // This reply has no picture record, so the code reloads the profile and the /getClient count
    // rises to 2.
    backend.scriptReply(QStringLiteral("/updateClientProfilePicture"),
                        FakeReply::data(QJsonObject{{QStringLiteral("stored"), true}}));
    await(auth->updateProfilePicture(QByteArray("jpeg")));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getClient")), 2);
}

// The parser accepts the record either nested under profilePicture or flat. It rejects null, a
// plain string, and a record whose fileUrl is a number and whose other names are missing.
TEST(ProfilePictureReply, ReadsTheNestedOrTheFlatPayload) {
    const QJsonObject picture{{QStringLiteral("uploadedFileName"), QStringLiteral("u")},
                              {QStringLiteral("originalFileName"), QStringLiteral("o")},
                              {QStringLiteral("fileUrl"), QStringLiteral("f")}};
    EXPECT_TRUE(AuthCubit::profilePictureFromUpdateResponse(QJsonObject{{QStringLiteral("profilePicture"), picture}}));
    EXPECT_TRUE(AuthCubit::profilePictureFromUpdateResponse(picture));
    EXPECT_FALSE(AuthCubit::profilePictureFromUpdateResponse(QJsonValue()));
    EXPECT_FALSE(AuthCubit::profilePictureFromUpdateResponse(QJsonValue(QStringLiteral("text"))));
    EXPECT_FALSE(AuthCubit::profilePictureFromUpdateResponse(
        QJsonObject{{QStringLiteral("profilePicture"), QJsonObject{{QStringLiteral("fileUrl"), 3}}}}));
}

}  // namespace
