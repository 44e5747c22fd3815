// The HTTP client's request and error interceptors against the fake backend.

#include <QTcpServer>

#include "backend_fixture.h"
#include "data/api/api_error_reporting.h"

namespace {

using testing_support::await;

TEST_F(BackendTest, OfflineRequestIsRefusedWithoutBeingSent) {
    signIn();
    online = false;
    const std::exception_ptr error = failureOf(repository->getClient());
    const auto *network = dynamic_cast<const NetworkException *>(asApiException(error));
    ASSERT_NE(network, nullptr) << describeError(error).toStdString();
    EXPECT_EQ(network->message().value_or(QString()),
              QStringLiteral("No internet connection. Check your network and try again."));
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST(SystemConnectivity, LoopbackNeedsNoNetworkInterface) {
    const auto system = ConnectivityService::system();
    EXPECT_TRUE(testing_support::await(system->mayReach(QStringLiteral("http://127.0.0.1:8080/api/public"))));
    EXPECT_TRUE(testing_support::await(system->mayReach(QStringLiteral("http://[::1]:8080/api/public"))));
}

TEST_F(BackendTest, ConnectivityQueryThatFailsLetsTheRequestGo) {
    signIn();
    const DioClientHooks hooks = client->hooks();
    client = std::make_unique<DioClient>(DioClientOptions{
        std::chrono::seconds(20), ConnectivityService::fromFunction([]() -> bool { throw std::runtime_error("no"); })});
    client->hooks() = hooks;
    repository = std::make_unique<AuthRepository>(*client, LoggerRepository::instance());
    EXPECT_NO_THROW(await(repository->getClient()));
}

TEST_F(BackendTest, StalledServerTimesOut) {
    signIn();
    client->setTimeout(std::chrono::milliseconds(300));
    backend.stall(QStringLiteral("/getClient"));

    const std::exception_ptr error = failureOf(repository->getClient());
    const ApiException *api = asApiException(error);
    ASSERT_NE(dynamic_cast<const RequestTimeoutException *>(api), nullptr) << describeError(error).toStdString();
    EXPECT_EQ(api->kind(), ApiErrorKind::connectionTimeout);
    EXPECT_EQ(userMessageForApiError(error, QStringLiteral("fallback")), ApiErrorText::timeout);
    EXPECT_TRUE(isUserNotifiableTransportError(error));
    backend.releaseStalled();
}

TEST_F(BackendTest, RefusedConnectionIsANetworkFailureThatSaysTheServiceCannotBeReached) {
    QTcpServer placeholder;
    ASSERT_TRUE(placeholder.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = placeholder.serverPort();
    placeholder.close();
    client->updateBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/public").arg(closedPort));

    const std::exception_ptr error = failureOf(repository->getClient());
    ASSERT_NE(dynamic_cast<const NetworkException *>(asApiException(error)), nullptr)
        << describeError(error).toStdString();
    EXPECT_EQ(userMessageForApiError(error, std::nullopt), ApiErrorText::serviceUnreachable);
}

struct StatusCase {
    const char *name;
    FakeReply reply;
    const char *type;  // the exception class
    QString message;
    ApiErrorKind kind;
};

void PrintTo(const StatusCase &row, std::ostream *out) {
    *out << row.name;
}

class StatusMappingTest : public BackendTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMappingTest, FailureReplyMapsToItsExceptionClass) {
    signIn();
    backend.scriptReply(QStringLiteral("/getClient"), GetParam().reply);
    const std::exception_ptr error = failureOf(repository->getClient());
    const ApiException *api = asApiException(error);
    ASSERT_NE(api, nullptr) << describeError(error).toStdString();
    EXPECT_STREQ(api->typeName(), GetParam().type);
    EXPECT_EQ(api->message().value_or(QString()), GetParam().message);
    EXPECT_EQ(api->kind(), GetParam().kind);
    ASSERT_TRUE(api->response().has_value());
    EXPECT_EQ(api->response()->statusCode, GetParam().reply.status);
    EXPECT_FALSE(isUserNotifiableTransportError(error));
    EXPECT_EQ(backend.countOf(QStringLiteral("/refreshToken")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusMappingTest,
    ::testing::Values(StatusCase{"badRequestWithMessage", FakeReply::error(400, QStringLiteral("Email is taken")),
                                 "BadRequestException", QStringLiteral("Email is taken"), ApiErrorKind::badResponse},
                      StatusCase{"badRequestPlain", FakeReply::raw(400, "application/json", "{}"),
                                 "BadRequestException", QStringLiteral("Bad request"), ApiErrorKind::badResponse},
                      StatusCase{"tokenNotFound400", FakeReply::error(400, QStringLiteral("Auth: Token not found")),
                                 "UnauthorizedException", QStringLiteral("Token not found"), ApiErrorKind::badResponse},
                      StatusCase{"unauthorisedPlain", FakeReply::error(401, QStringLiteral("nope")),
                                 "UnauthorizedException", QStringLiteral("nope"), ApiErrorKind::badResponse},
                      StatusCase{"expiryTextIsCaseSensitive", FakeReply::error(401, QStringLiteral("JWT Expired")),
                                 "UnauthorizedException", QStringLiteral("JWT Expired"), ApiErrorKind::badResponse},
                      StatusCase{"forbiddenTextBody", FakeReply::text(403, QStringLiteral("Account locked")),
                                 "ForbiddenException", QStringLiteral("Account locked"), ApiErrorKind::badResponse},
                      StatusCase{"forbiddenPlain", FakeReply::raw(403, "application/json", "{}"), "ForbiddenException",
                                 QStringLiteral("Access forbidden"), ApiErrorKind::badResponse},
                      StatusCase{"notFound", FakeReply::raw(404, "application/json", R"({"message":null})"),
                                 "NotFoundException", QStringLiteral("Resource not found"), ApiErrorKind::badResponse},
                      StatusCase{"serverErrorWithMessage", FakeReply::error(500, QStringLiteral("Database down")),
                                 "ServerErrorException", QStringLiteral("Database down"), ApiErrorKind::unknown},
                      StatusCase{"unauthorisedWithChallengeHeader",
                                 [] {
                                     FakeReply reply = FakeReply::error(401, QStringLiteral("Session ended"));
                                     reply.headers = {{"WWW-Authenticate", "Bearer realm=\"api\""}};
                                     return reply;
                                 }(),
                                 "UnauthorizedException", QStringLiteral("Session ended"), ApiErrorKind::badResponse},
                      StatusCase{"conflictPassesUnchanged", FakeReply::error(409, QStringLiteral("dup")),
                                 "ApiException", QStringLiteral("The server answered with status 409"),
                                 ApiErrorKind::badResponse}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(BackendTest, MalformedReplyIsNotReportedAsNoInternet) {
    signIn();
    backend.failMalformedEnvelope(QStringLiteral("/getClient"));
    const std::exception_ptr error = failureOf(repository->getClient());
    const ApiException *api = asApiException(error);
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(api->response().has_value());
    EXPECT_FALSE(isNetworkDioException(*api));
    EXPECT_TRUE(api->describe().contains(QStringLiteral("not valid JSON"))) << api->describe().toStdString();
    EXPECT_EQ(userMessageForApiError(error, QStringLiteral("Could not load")), QStringLiteral("Could not load"));
}

TEST_F(BackendTest, BearerTokenOnlyOnAuthenticatedPaths) {
    signIn();
    const QByteArray bearer = "Bearer " + vault.accessToken.toUtf8();
    await(repository->login(QStringLiteral("ada@example.test"), QStringLiteral("s3cret-pass")));
    await(repository->getClient());
    vault.accessToken.clear();  // an empty token adds no header
    failureOf(repository->getPushMessageTokens());

    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/login")).first().header("Authorization").isEmpty());
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/getClient")).first().header("Authorization"), bearer);
    EXPECT_TRUE(backend.requestsTo(QStringLiteral("/getPushMessageTokens")).first().header("Authorization").isEmpty());
}

TEST(UnauthenticatedPaths, MatchWithOrWithoutOneTrailingSlash) {
    for (const char *path : {"/login", "/login/", "/register", "/requestPasswordReset", "/resetPassword",
                             "/requestEmailVerification", "/verifyEmailWithCode", "/refreshToken/"}) {
        EXPECT_TRUE(isUnauthenticatedApiPath(QString::fromLatin1(path))) << path;
    }
    for (const char *path : {"/getClient", "/login//", "/", "/loginx", "/verifyCode"}) {
        EXPECT_FALSE(isUnauthenticatedApiPath(QString::fromLatin1(path))) << path;
    }
}

TEST_F(BackendTest, BaseUrlOverrideIsTrimmedAndBlankClearsIt) {
    FakeBackend other;
    ASSERT_TRUE(other.start());
    const qint64 otherClient =
        other.addClient(QStringLiteral("Other"), QStringLiteral("o@example.test"), QStringLiteral("x"));
    const FakeTokens otherTokens = other.issueTokens(otherClient);
    vault.accessToken = otherTokens.accessToken;

    repository->updateBaseUrl(QStringLiteral("  ") + other.baseUrl() + QStringLiteral("/ \n"));
    EXPECT_EQ(client->baseUrl(), other.baseUrl() + QStringLiteral("/"));
    const QJsonObject profile = await(repository->getClient());
    EXPECT_EQ(profile.value(QStringLiteral("email")).toString(), QStringLiteral("o@example.test"));
    EXPECT_EQ(other.countOf(QStringLiteral("/getClient")), 1);
    EXPECT_EQ(backend.countOf(QStringLiteral("/getClient")), 0);

    repository->updateBaseUrl(QStringLiteral("   "));
    EXPECT_FALSE(client->overrideBaseUrl().has_value());
    EXPECT_EQ(client->baseUrl(), backend.baseUrl());
    EXPECT_TRUE(logLines.join('\n').contains(QStringLiteral("Using default API base URL: ") + backend.baseUrl()));
}

TEST_F(BackendTest, MissingBaseUrlFailsClearlyWithoutSending) {
    client->hooks().defaultBaseUrlProvider = [] { return QString(); };
    const std::exception_ptr error = failureOf(repository->getClient());
    EXPECT_EQ(asApiException(error), nullptr);
    EXPECT_NE(dynamic_cast<const ApiConfigurationError *>(exceptionObject(error)), nullptr);
    EXPECT_EQ(userMessageForApiError(error, std::nullopt), ApiErrorText::generic);
}

}  // namespace
