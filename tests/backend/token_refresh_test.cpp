// The shared token refresh: one "/refreshToken" for every request that meets an
// expired token, one retry each, and the refresh failure table.

#include "backend_fixture.h"

namespace {

using testing_support::await;

struct Overlap {
    const char *name;
    int refreshDelayMs;      // holds the refresh answer back
    int secondReplyDelayMs;  // holds the second request's 401 back
};

void PrintTo(const Overlap &row, std::ostream *out) {
    *out << row.name;
}

class SharedRefreshTest : public BackendTest, public ::testing::WithParamInterface<Overlap> {};

// Whether the second 401 arrives while the refresh runs (it joins) or after it has
// finished (it was sent with an older token and is retried without a new refresh),
// the two requests cost exactly one refresh and both succeed with the new token.
TEST_P(SharedRefreshTest, TwoRequestsMeetingAnExpiredTokenShareOneRefresh) {
    signIn();
    const QString oldAccess = vault.accessToken;
    backend.expireAccessTokens();
    backend.delayReplies(QStringLiteral("/refreshToken"), std::chrono::milliseconds(GetParam().refreshDelayMs));
    backend.delayReplies(QStringLiteral("/getChats"), std::chrono::milliseconds(GetParam().secondReplyDelayMs));

    auto first = repository->getClient();
    auto second = repository->getChats(0);
    const QJsonObject profile = await(std::move(first));
    const QList<QJsonObject> chats = await(std::move(second));

    EXPECT_EQ(profile.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.test"));
    EXPECT_TRUE(chats.isEmpty());
    EXPECT_EQ(backend.countOf(QStringLiteral("/refreshToken")), 1);
    EXPECT_EQ(vault.rotations, 1);
    EXPECT_NE(vault.accessToken, oldAccess);
    for (const QString &path : {QStringLiteral("/getClient"), QStringLiteral("/getChats")}) {
        const auto sent = backend.requestsTo(path);
        ASSERT_EQ(sent.size(), 2) << path.toStdString();
        EXPECT_EQ(sent[0].bearerToken(), oldAccess);
        EXPECT_EQ(sent[1].bearerToken(), vault.accessToken);
    }
}

INSTANTIATE_TEST_SUITE_P(Overlaps, SharedRefreshTest,
                         ::testing::Values(Overlap{"secondJoinsRunningRefresh", 600, 0},
                                           Overlap{"secondArrivesAfterRefresh", 0, 900}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackendTest, NewTokenIsUsedEvenWhenTheRotationHookFailsToStoreIt) {
    signIn();
    const QString oldAccess = vault.accessToken;
    vault.failStoring = true;
    backend.expireAccessTokens();

    EXPECT_NO_THROW(await(repository->getClient()));
    EXPECT_EQ(vault.accessToken, oldAccess);  // the hook never stored the new pair
    // The retry and every later request carry the new token: no second refresh.
    EXPECT_NO_THROW(await(repository->getPushMessageTokens()));
    EXPECT_EQ(backend.countOf(QStringLiteral("/refreshToken")), 1);
    const auto later = backend.requestsTo(QStringLiteral("/getPushMessageTokens"));
    ASSERT_EQ(later.size(), 1);
    EXPECT_TRUE(backend.isValidAccessToken(later[0].bearerToken()));
    EXPECT_TRUE(logLines.join('\n').contains(QStringLiteral("onTokensRotated hook threw (non-fatal)")));

    // Once the session changes (signed out), the provider's answer wins again.
    vault.accessToken.clear();
    EXPECT_EQ(client->currentAccessToken().value_or(QString()), QString());
}

TEST_F(BackendTest, RetryThatMeetsAnExpiredTokenAgainIsUnauthorisedWithoutAnotherRefresh) {
    signIn();
    backend.failExpiredToken(QStringLiteral("/getClient"), 2);

    const std::exception_ptr error = failureOf(repository->getClient());
    const auto *unauthorised = dynamic_cast<const UnauthorizedException *>(asApiException(error));
    ASSERT_NE(unauthorised, nullptr) << describeError(error).toStdString();
    EXPECT_EQ(unauthorised->message().value_or(QString()), QStringLiteral("jwt expired"));
    EXPECT_EQ(backend.countOf(QStringLiteral("/refreshToken")), 1);
    EXPECT_EQ(backend.countOf(QStringLiteral("/getClient")), 2);
}

TEST_F(BackendTest, MissingTokenIsUnauthorisedAtOnce) {
    // No sign-in: the request goes without a bearer token and the server says so.
    const std::exception_ptr error = failureOf(repository->getClient());
    const auto *unauthorised = dynamic_cast<const UnauthorizedException *>(asApiException(error));
    ASSERT_NE(unauthorised, nullptr);
    EXPECT_EQ(unauthorised->message().value_or(QString()), QStringLiteral("Token not found"));
    EXPECT_EQ(backend.countOf(QStringLiteral("/refreshToken")), 0);
}

enum class Expect { expired, network };

struct RefreshFailure {
    const char *name;
    std::function<void(FakeBackend &, TokenVault &)> arrange;
    Expect expected;
    QString message;  // exact, or the prefix for network failures
    bool refreshes;
};

void PrintTo(const RefreshFailure &row, std::ostream *out) {
    *out << row.name;
}

class RefreshFailureTest : public BackendTest, public ::testing::WithParamInterface<RefreshFailure> {};

// Both requests that met the expired token fail the same way, each with its own
// request attached, and the stored tokens are left as they were.
TEST_P(RefreshFailureTest, EveryWaitingRequestFailsWithTheRefreshError) {
    const RefreshFailure &row = GetParam();
    signIn();
    client->setTimeout(std::chrono::milliseconds(2000));
    backend.expireAccessTokens();
    // Held back so that the second request's 401 normally joins the running refresh.
    backend.delayReplies(QStringLiteral("/refreshToken"), std::chrono::milliseconds(300));
    row.arrange(backend, vault);
    const TokenVault before = vault;

    auto first = repository->getClient();
    auto second = repository->getPushMessageTokens();
    const std::exception_ptr errors[] = {failureOf(std::move(first)), failureOf(std::move(second))};
    const QString paths[] = {QStringLiteral("/getClient"), QStringLiteral("/getPushMessageTokens")};

    for (int i = 0; i < 2; ++i) {
        const ApiException *api = asApiException(errors[i]);
        ASSERT_NE(api, nullptr) << describeError(errors[i]).toStdString();
        EXPECT_EQ(api->request().path, paths[i]);
        const QString message = api->message().value_or(QString());
        if (row.expected == Expect::expired) {
            EXPECT_NE(dynamic_cast<const RefreshTokenExpiredException *>(api), nullptr)
                << api->describe().toStdString();
            EXPECT_EQ(message, row.message);
        } else {
            EXPECT_NE(dynamic_cast<const NetworkRefreshException *>(api), nullptr) << api->describe().toStdString();
            EXPECT_TRUE(message.startsWith(row.message)) << message.toStdString();
        }
    }
    if (row.refreshes) {
        // One shared refresh; a second only if the load kept the second 401 from joining it.
        EXPECT_GE(backend.countOf(QStringLiteral("/refreshToken")), 1);
        EXPECT_LE(backend.countOf(QStringLiteral("/refreshToken")), 2);
    } else {
        EXPECT_EQ(backend.countOf(QStringLiteral("/refreshToken")), 0);
    }
    EXPECT_EQ(vault.accessToken, before.accessToken);
    EXPECT_EQ(vault.refreshToken, before.refreshToken);
    EXPECT_FALSE(client->isRefreshing());
    backend.releaseStalled();
}

const QString kRejected = QStringLiteral("Refresh token rejected by server");

INSTANTIATE_TEST_SUITE_P(
    Table, RefreshFailureTest,
    ::testing::Values(
        RefreshFailure{"rejected401", [](FakeBackend &b, TokenVault &) { b.revokeRefreshTokens(); }, Expect::expired,
                       kRejected, true},
        RefreshFailure{"rejected400",
                       [](FakeBackend &b, TokenVault &) {
                           b.failWithMessage(QStringLiteral("/refreshToken"), 400, QStringLiteral("bad token"), -1);
                       },
                       Expect::expired, kRejected, true},
        RefreshFailure{"rejected403",
                       [](FakeBackend &b, TokenVault &) {
                           b.failWithMessage(QStringLiteral("/refreshToken"), 403, QStringLiteral("revoked"), -1);
                       },
                       Expect::expired, kRejected, true},
        RefreshFailure{"serverError",
                       [](FakeBackend &b, TokenVault &) {
                           b.failWithMessage(QStringLiteral("/refreshToken"), 500, QStringLiteral("down"), -1);
                       },
                       Expect::network, QStringLiteral("Network error during token refresh: "), true},
        RefreshFailure{"incompletePayload",
                       [](FakeBackend &b, TokenVault &) {
                           b.scriptReply(
                               QStringLiteral("/refreshToken"),
                               FakeReply::data(QJsonObject{{QStringLiteral("accessToken"), QStringLiteral("a")}}), -1);
                       },
                       Expect::network, QStringLiteral("incomplete token payload from /refreshToken"), true},
        RefreshFailure{"emptyBody",
                       [](FakeBackend &b, TokenVault &) {
                           b.scriptReply(QStringLiteral("/refreshToken"), FakeReply::raw(200, "application/json", ""),
                                         -1);
                       },
                       Expect::network, QStringLiteral("null response from /refreshToken"), true},
        RefreshFailure{
            "malformedEnvelope",
            [](FakeBackend &b, TokenVault &) { b.failMalformedEnvelope(QStringLiteral("/refreshToken"), -1); },
            Expect::network, QStringLiteral("Network error during token refresh: "), true},
        RefreshFailure{"stalled", [](FakeBackend &b, TokenVault &) { b.stall(QStringLiteral("/refreshToken"), -1); },
                       Expect::network, QStringLiteral("Network error during token refresh: "), true},
        RefreshFailure{"noRefreshToken", [](FakeBackend &, TokenVault &v) { v.refreshToken.clear(); }, Expect::expired,
                       QStringLiteral("No refresh token available"), false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackendTest, TokensNeverReachTheLog) {
    signIn();
    const QString oldRefresh = vault.refreshToken;
    vault.failStoring = true;
    backend.expireAccessTokens();
    await(repository->getClient());
    backend.expireAccessTokens();
    backend.revokeRefreshTokens();
    failureOf(repository->getClient());

    const QString log = logLines.join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Token refresh failed")));
    for (const QString &secret : {vault.accessToken, oldRefresh, QStringLiteral("s3cret-pass")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
    for (const LoggedRequest &request : backend.requests()) {
        if (!request.bearerToken().isEmpty()) {
            EXPECT_FALSE(log.contains(request.bearerToken()));
        }
    }
}

TEST(RequestLogText, PasswordsTokensAndCodesAreMasked) {
    const ApiRequest login = ApiRequest::post(
        QStringLiteral("/login"),
        {{QStringLiteral("username"), QStringLiteral("a@b.c")}, {QStringLiteral("password"), QStringLiteral("pw-1")}});
    const ApiRequest reset = ApiRequest::post(QStringLiteral("/resetPassword"),
                                              {{QStringLiteral("email"), QStringLiteral("a@b.c")},
                                               {QStringLiteral("passwordResetCode"), QStringLiteral("code-2")},
                                               {QStringLiteral("newPassword"), QStringLiteral("pw-3")}});
    const ApiRequest tokens =
        ApiRequest::post(QStringLiteral("/setPushMessageTokens"),
                         {{QStringLiteral("pushMessageTokens"),
                           QJsonArray{QJsonObject{{QStringLiteral("token"), QStringLiteral("tok-4")}}}}});
    MultipartForm form;
    form.fields.append({QStringLiteral("password"), QStringLiteral("pw-5")});
    const ApiRequest multipart = ApiRequest::postMultipart(QStringLiteral("/x"), form);

    const QString text =
        login.payloadForLog() + reset.payloadForLog() + tokens.payloadForLog() + multipart.payloadForLog();
    for (const char *secret : {"pw-1", "code-2", "pw-3", "tok-4", "pw-5"}) {
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    }
    EXPECT_TRUE(login.payloadForLog().contains(QStringLiteral("a@b.c")));
    EXPECT_EQ(urlForLog(QStringLiteral("https://user:pw-6@api.example.test/api/public")),
              QStringLiteral("https://api.example.test/api/public"));
}

}  // namespace
