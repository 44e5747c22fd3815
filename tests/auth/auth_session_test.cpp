// Restoring the sign-in state, the token hooks and sign-out, against the fake backend.

#include <QJsonDocument>

#include "auth_fixture.h"
#include "blocs/auth/auth_chat_session.h"

namespace {

using testing_support::await;
using testing_support::waitUntil;

// A ringing call with a pin, a gateway token and an endpoint, used to put both call holders into a
// live call before sign-out.
AppCallData ringingCall() {
    AppCallData call;
    call.state = QStringLiteral("ringing");
    call.uuid = QStringLiteral("call-1");
    call.callStatus = CallStatus::ringing;
    call.callPin = QStringLiteral("4321");
    call.token = QStringLiteral("gateway-token");
    call.endpoint = QStringLiteral("wss://gateway.test/janus");
    return call;
}

// The persisted JSON claims a signed-in client, but the only usable token is a refresh token, so
// the restore must fall back to signed out while keeping the profile fields.
TEST_F(AuthTest, SignedInStateWithoutAnAccessTokenRestoresSignedOut) {
    // The JSON says signed in; the secure store holds only a refresh token.
    storage->write(AuthCubit::kStorageKey, QJsonObject{{QStringLiteral("isLoggedIn"), true},
                                                       {QStringLiteral("accessToken"), QString()},
                                                       {QStringLiteral("clientName"), QStringLiteral("Ada")},
                                                       {QStringLiteral("isDeveloper"), true}});
    // Written before start(), so the token store loads this entry on its first load.
    secure.values.insert(AuthTokenStore::kKey, QStringLiteral(R"({"accessToken":"","refreshToken":"r-1"})"));
    start();

    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_FALSE(auth->state().accessToken);
    EXPECT_FALSE(auth->state().refreshToken);
    EXPECT_EQ(auth->state().clientName, QStringLiteral("Ada"));
    EXPECT_TRUE(auth->state().isDeveloper);
    EXPECT_TRUE(logged(QStringLiteral("coercing to logged-out")));
    EXPECT_TRUE(logged(QStringLiteral("hadRefreshToken=true")));
    // Tokens that no signed-in state took are removed from the secure store.
    settle();
    EXPECT_FALSE(secure.values.contains(AuthTokenStore::kKey));
}

// With no entry in the secure store, tokens found only in the persisted JSON must not sign the
// client in.
TEST_F(AuthTest, TokensInThePersistedJsonAreNeverUsed) {
    storage->write(AuthCubit::kStorageKey, QJsonObject{{QStringLiteral("isLoggedIn"), true},
                                                       {QStringLiteral("accessToken"), QStringLiteral("from-json")},
                                                       {QStringLiteral("refreshToken"), QStringLiteral("from-json")}});
    start();
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_FALSE(auth->state().accessToken);
}

// After sign-in, the tokens must be in the secure store and absent from both the persisted JSON
// and the captured log.
TEST_F(AuthTest, SignInKeepsTheTokensInTheSecureStoreOnly) {
    start();
    signIn();

    const AuthState &state = auth->state();
    ASSERT_TRUE(state.isLoggedIn);
    EXPECT_EQ(state.clientId, clientId);
    EXPECT_EQ(state.clientName, QStringLiteral("Ada Client"));  // the profile was loaded after sign-in
    const QJsonObject persisted = storage->read(AuthCubit::kStorageKey).toObject();
    EXPECT_TRUE(persisted.value(QStringLiteral("isLoggedIn")).toBool());
    EXPECT_FALSE(persisted.contains(QStringLiteral("accessToken")));
    EXPECT_FALSE(persisted.contains(QStringLiteral("refreshToken")));
    // The whole object is serialized and searched as raw text, which also catches the token stored
    // under any other key.
    const QByteArray text = QJsonDocument(persisted).toJson();
    EXPECT_FALSE(text.contains(state.accessToken->toUtf8()));
    const auto stored = storedTokens();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, state.accessToken);
    EXPECT_EQ(stored->refreshToken, state.refreshToken);
    // Each captured log line must contain neither token.
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(*state.accessToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(*state.refreshToken)) << line.toStdString();
    }
}

TEST_F(AuthTest, RefreshRotatesTheStoredTokensAndTheNextRequestCarriesThem) {
    start();
    signIn();
    const QString oldAccess = *auth->state().accessToken;
    // The next request with the old access token fails, which makes getClient refresh once and
    // then retry.
    backend.expireAccessTokens();

    ASSERT_TRUE(await(auth->getClient()));
    const QString newAccess = *auth->state().accessToken;
    EXPECT_NE(newAccess, oldAccess);
    // Exactly one refresh, which rules out a refresh loop.
    EXPECT_EQ(backend.countOf(QStringLiteral("/refreshToken")), 1);
    // The rotated tokens are written through the store's queue, so the read-back waits for it.
    settle();
    EXPECT_EQ(storedTokens()->accessToken, newAccess);
    EXPECT_EQ(storedTokens()->refreshToken, auth->state().refreshToken);

    // After clearing, requests() holds only what the next call sends.
    backend.clearLog();
    await(repository->getPushMessageTokens());
    // One request and no new refresh, because the rotated access token is already the one carried.
    ASSERT_EQ(backend.requests().size(), 1);
    EXPECT_EQ(backend.requests().first().bearerToken(), newAccess);
}

// A refresh still running when the client signs out must not sign the old session
// back in, whether the client then stays out or signs in again.
TEST_F(AuthTest, RefreshThatFinishesAfterSignOutWritesNothingBack) {
    // Both cases run in one fixture. Each pass ends signed out with the store settled, and start()
    // then builds fresh state holders for the next pass.
    for (const bool signInAgain : {false, true}) {
        SCOPED_TRACE(signInAgain ? "signed in again" : "signed out");
        start();
        signIn();
        backend.expireAccessTokens();
        // Holding the refresh reply back keeps the refresh in flight while the sign-out runs.
        backend.delayReplies(QStringLiteral("/refreshToken"), std::chrono::milliseconds(800));

        // Started but not awaited; the task is awaited later, after the sign-out.
        auto profile = auth->getClient();
        // Sign-out must begin only once the refresh request has actually reached the backend.
        ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/refreshToken")) > 0; }));
        await(auth->logout());
        std::optional<QString> newSession;
        if (signInAgain) {
            // Sets the refresh delay back to zero before the new sign-in.
            backend.delayReplies(QStringLiteral("/refreshToken"), std::chrono::milliseconds(0));
            await(auth->login(kEmail, kPassword));
            newSession = auth->state().accessToken;
        }
        // Sign-out cancels the old session's requests, its refresh too: it never finishes.
        bool cancelled = false;
        // cancelled turns true only for an ApiException of kind cancel. Any other exception
        // escapes and fails the test, and a normal return leaves it false.
        try {
            await(std::move(profile));
        } catch (const ApiException &e) {
            cancelled = e.kind() == ApiErrorKind::cancel;
        }
        settle();

        // Signed out, newSession stays empty, so both the state and the secure store must hold no
        // access token. After signing in again, both must hold the new session's token, not the
        // refreshed one.
        EXPECT_EQ(auth->state().isLoggedIn, signInAgain);
        EXPECT_EQ(auth->state().accessToken, newSession);
        EXPECT_EQ(storedTokens()->accessToken, newSession);
        EXPECT_TRUE(cancelled);
        // Clears the captures and signs out without showing a page, so the next pass starts from
        // the same point.
        logLines.clear();
        backend.clearLog();
        await(auth->logout(false));
        settle();
    }
}

// One failure scenario: a label, a script that rigs the backend, and whether the client should
// still be signed in afterwards.
struct GetClientFailure {
    const char *name;
    std::function<void(FakeBackend &)> script;
    bool staysSignedIn;
};

// gtest prints the parameter by its label instead of by its raw bytes.
void PrintTo(const GetClientFailure &row, std::ostream *out) {
    *out << row.name;
}

class GetClientFailureTest : public AuthTest, public ::testing::WithParamInterface<GetClientFailure> {};

// Each row runs on the same cubit twice, first in use and then as start-up validation. Only the
// rejected refresh token may sign the client out, and no row may show a notification.
TEST_P(GetClientFailureTest, OnlyAnExpiredRefreshTokenSignsOut) {
    start();
    for (const bool startup : {false, true}) {
        SCOPED_TRACE(startup ? "start-up validation" : "in use");
        // Signs in again only when the previous pass ended signed out.
        if (!auth->state().isLoggedIn) {
            signIn();
        }
        GetParam().script(backend);
        signInPagesShown = 0;
        shown.clear();
        EXPECT_FALSE(await(auth->getClient(startup)));
        EXPECT_EQ(auth->state().isLoggedIn, GetParam().staysSignedIn);
        // At start-up the splash decides where to go; otherwise sign-out shows the sign-in page.
        EXPECT_EQ(signInPagesShown, GetParam().staysSignedIn || startup ? 0 : 1);
        EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
    }
}

// The last argument names each generated test after the row's label.
INSTANTIATE_TEST_SUITE_P(Failures, GetClientFailureTest,
                         ::testing::Values(GetClientFailure{"refreshTokenRejected",
                                                            [](FakeBackend &b) {
                                                                b.expireAccessTokens();
                                                                b.revokeRefreshTokens();
                                                            },
                                                            false},
                                           GetClientFailure{"refreshFailsOnTheServer",
                                                            [](FakeBackend &b) {
                                                                b.expireAccessTokens();
                                                                b.failWithMessage(QStringLiteral("/refreshToken"), 500,
                                                                                  QStringLiteral("boom"));
                                                            },
                                                            true},
                                           GetClientFailure{"plainUnauthorized",
                                                            [](FakeBackend &b) {
                                                                b.failWithMessage(QStringLiteral("/getClient"), 401,
                                                                                  QStringLiteral("Not allowed"));
                                                            },
                                                            true}),
                         [](const auto &row) { return std::string(row.param.name); });

// Signed out, getClient returns false without sending anything. Signed in, a server error is
// thrown to the caller and the client stays signed in.
TEST_F(AuthTest, GetClientOtherFailuresReachTheCallerAndSignedOutSendsNothing) {
    start();
    EXPECT_FALSE(await(auth->getClient()));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getClient")), 0);

    signIn();
    backend.failWithMessage(QStringLiteral("/getClient"), 500, QStringLiteral("Server down"));
    EXPECT_THROW(await(auth->getClient()), ServerErrorException);
    EXPECT_TRUE(auth->state().isLoggedIn);
}

// Gives the client its own push token, a profile picture and a live call, then makes the push
// token deregistration fail with 503.
TEST_F(AuthTest, LogoutWithTheBackendDownStillSignsOutAndClearsTheCallState) {
    start();
    signIn();
    PushMessageToken own{QStringLiteral("desktop-reachability:dev"), QStringLiteral("macos"), false,
                         QStringLiteral("dev")};
    auth->emit(auth->state().with([&](AuthState &s) {
        s.localPushMessageTokens = {own};
        s.profilePicture = ProfilePicturePayload{QStringLiteral("u"), QStringLiteral("o.jpg"), QStringLiteral("f")};
    }));
    calls->emit(calls->state().withOngoingCall(ringingCall()));
    voip->add(VoipEvents::IncomingCall{ringingCall()});
    ASSERT_TRUE(testing_support::waitUntil([&] { return voip->state().isRinging(); }));
    backend.failWithMessage(QStringLiteral("/setPushMessageTokens"), 503, QStringLiteral("Service unavailable"));
    // A snapshot taken before sign-out, used to check which fields sign-out keeps.
    const AuthState before = auth->state();

    await(auth->logout());
    settle();

    const AuthState &after = auth->state();
    EXPECT_FALSE(after.isLoggedIn);
    // Every identity field is cleared, while the fields checked below carry over unchanged.
    EXPECT_FALSE(after.accessToken || after.refreshToken || after.clientId || after.clientName || after.clientEmail);
    EXPECT_EQ(after.isEmailVerified, before.isEmailVerified);
    EXPECT_EQ(after.profilePicture, before.profilePicture);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.localPushMessageTokens, before.localPushMessageTokens);
    // The deregistration was tried once, and its failure was only logged.
    EXPECT_EQ(backend.countOf(QStringLiteral("/setPushMessageTokens")), 1);
    EXPECT_TRUE(logged(QStringLiteral("Error during logout: ")));
    EXPECT_EQ(signInPagesShown, 1);
    EXPECT_FALSE(calls->state().ongoingCall);
    EXPECT_FALSE(calls->state().showCallScreen);
    EXPECT_TRUE(
        testing_support::waitUntil([&] { return voip->state().callState.phase() == VoipCallState::Phase::idle; }));
    // The persisted call and voip entries are removed, not just reset in memory.
    EXPECT_TRUE(storage->read(CallCubit::kStorageKey).isUndefined());
    EXPECT_TRUE(storage->read(VoipCubit::kStorageKey).isUndefined());
    EXPECT_FALSE(secure.values.contains(AuthTokenStore::kKey));
    EXPECT_FALSE(storage->read(AuthCubit::kStorageKey).toObject().value(QStringLiteral("isLoggedIn")).toBool());
}

// With no own push tokens, sign-out sends no push token request at all, so it works offline.
// Passing false shows no sign-in page.
TEST_F(AuthTest, LogoutWithoutOwnTokensSendsNoTokenRequestAndWorksOffline) {
    start();
    signIn();
    online = false;
    await(auth->logout(false));
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_EQ(backend.countOf(QStringLiteral("/setPushMessageTokens")), 0);
    EXPECT_EQ(signInPagesShown, 0);
}

// Tokens pushed while signed out change neither the state nor the secure store.
TEST_F(AuthTest, UpdateTokensIsIgnoredWhileSignedOut) {
    start();
    auth->updateTokens(QStringLiteral("a"), QStringLiteral("r"));
    settle();
    EXPECT_FALSE(auth->state().accessToken);
    EXPECT_FALSE(secure.values.contains(AuthTokenStore::kKey));
}

}  // namespace

namespace {

// The chat engine reconnects on changed(): it must fire on sign-in and sign-out, not on
// every token rotation.
TEST_F(AuthTest, ChatSessionChangesOnSignInAndOutOnly) {
    // changed() must fire once at sign-in and once at sign-out, and not when the tokens rotate.
    start();
    AuthChatSession session(*auth);
    int changes = 0;
    QObject::connect(&session, &ChatSession::changed, [&] { ++changes; });

    signIn();
    EXPECT_TRUE(session.isLoggedIn());
    EXPECT_EQ(session.clientId(), clientId);
    const int afterSignIn = changes;
    EXPECT_EQ(afterSignIn, 1);

    const std::optional<QString> before = auth->state().accessToken;
    backend.expireAccessTokens();
    await(auth->getClient());  // a refresh and a profile reload
    EXPECT_NE(auth->state().accessToken, before);
    EXPECT_EQ(changes, afterSignIn);

    // The session's logout goes through the cubit's sign-out, which is why one sign-in page is
    // counted.
    await(session.logout());
    EXPECT_FALSE(session.isLoggedIn());
    EXPECT_EQ(changes, afterSignIn + 1);
    EXPECT_EQ(signInPagesShown, 1);
}

}  // namespace
