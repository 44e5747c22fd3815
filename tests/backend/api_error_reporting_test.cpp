// The user texts of API failures and the guarded-call helpers.

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

#include "data/api/api_error_reporting.h"
#include "data/api/api_exceptions.h"
#include "event_loop.h"
#include "qt_printers.h"

namespace {

using testing_support::await;

// Stands in for the UI-notification cubit: records what was posted.
struct RecordingNotifier {
    // Pairs of (type, message) in posting order; the tests check both the count and the content.
    QList<QPair<QString, QString>> posted;
    void notify(const QString &type, const QString &message) { posted.append({type, message}); }
};

// Any request will do; none of the texts under test depend on it.
ApiRequest someRequest() {
    return ApiRequest::get(QStringLiteral("/getClient"));
}

// A response with only a status code and no body, so any message comes from the exception's own
// text argument.
ApiResponse statusResponse(int status) {
    ApiResponse response;
    response.statusCode = status;
    return response;
}

// Builds an ApiException of kind unknown with no response, whose cause is a socket
// TransportIoError carrying the given code and text; the rows below expect different user texts
// for different codes, so the cause decides the text.
std::exception_ptr socketFailure(int networkErrorCode, const char *text) {
    return std::make_exception_ptr(ApiException(
        someRequest(), std::nullopt, ApiErrorKind::unknown,
        std::make_exception_ptr(TransportIoError(TransportIoError::Source::socket, networkErrorCode, text)),
        QString::fromLatin1(text)));
}

struct TextCase {
    const char *name;
    // A factory, so each run builds its own exception_ptr instead of sharing one thrown object
    // between runs.
    std::function<std::exception_ptr()> error;
    std::optional<QString> fallback;
    QString expected;
    bool transport;  // isUserNotifiableTransportError
};

// Lets gtest print a failing row by its name.
void PrintTo(const TextCase &row, std::ostream *out) {
    *out << row.name;
}

class ErrorTextTest : public ::testing::TestWithParam<TextCase> {};

// Both helpers are checked on the same exception_ptr, so each row pins the user text and the
// transport flag together.
TEST_P(ErrorTextTest, GivesTheUserTheRightText) {
    const std::exception_ptr error = GetParam().error();
    EXPECT_EQ(userMessageForApiError(error, GetParam().fallback), GetParam().expected);
    EXPECT_EQ(isUserNotifiableTransportError(error), GetParam().transport);
}

// Used both as the fallback passed in and as the expected text when nothing more specific applies.
const QString kFallback = QStringLiteral("Could not sign in");

// The name generator uses each row's name, so names must stay unique and valid as test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorTextTest,
    ::testing::Values(
        TextCase{"mappedTimeout", [] { return std::make_exception_ptr(RequestTimeoutException(someRequest())); },
                 kFallback, ApiErrorText::timeout, true},
        TextCase{"rawReceiveTimeout",
                 [] {
                     // A raw receive-timeout kind with no response gives the timeout text even
                     // without a fallback.
                     return std::make_exception_ptr(
                         ApiException(someRequest(), std::nullopt, ApiErrorKind::receiveTimeout));
                 },
                 std::nullopt, ApiErrorText::timeout, true},
        TextCase{"rawTimeoutCause",
                 [] {
                     // The timeout is found through the nested cause, although the outer kind is
                     // unknown.
                     return std::make_exception_ptr(
                         ApiException(someRequest(), std::nullopt, ApiErrorKind::unknown,
                                      std::make_exception_ptr(TransportTimeoutError("slow"))));
                 },
                 std::nullopt, ApiErrorText::timeout, true},
        TextCase{"offlineRefusal",
                 [] {
                     // The exception's own wording is not used; the row expects the standard
                     // no-network text.
                     return std::make_exception_ptr(NetworkException(
                         someRequest(), QStringLiteral("No internet connection. Check your network and try again.")));
                 },
                 kFallback, ApiErrorText::noNetwork, true},
        // Refused: the machine is online, the service is not listening.
        TextCase{"connectionRefused", [] { return socketFailure(1, "Connection refused"); }, kFallback,
                 ApiErrorText::serviceUnreachable, true},
        TextCase{"hostNotFound", [] { return socketFailure(3, "Host not found"); }, kFallback, ApiErrorText::noNetwork,
                 true},
        TextCase{"connectionErrorWithoutResponse",
                 [] {
                     // A connection error with no response counts as no network and as a transport
                     // error.
                     return std::make_exception_ptr(
                         ApiException(someRequest(), std::nullopt, ApiErrorKind::connectionError));
                 },
                 std::nullopt, ApiErrorText::noNetwork, true},
        TextCase{"badRequestShowsServerMessage",
                 [] {
                     // With a response, the server's message wins over the fallback, and the error
                     // is not a transport error.
                     return std::make_exception_ptr(BadRequestException(someRequest(), statusResponse(400),
                                                                        ApiErrorKind::badResponse,
                                                                        QStringLiteral("Wrong password")));
                 },
                 kFallback, QStringLiteral("Wrong password"), false},
        TextCase{"unauthorisedIsNotATransportError",
                 [] {
                     // A 401 is shown by its message and is not treated as a transport error.
                     return std::make_exception_ptr(
                         UnauthorizedException(someRequest(), statusResponse(401), ApiErrorKind::badResponse,
                                               QStringLiteral("normal Unauthorized access")));
                 },
                 kFallback, QStringLiteral("normal Unauthorized access"), false},
        TextCase{"serverError",
                 [] {
                     // A 500 also shows the server's message rather than the fallback.
                     return std::make_exception_ptr(ServerErrorException(
                         someRequest(), statusResponse(500), ApiErrorKind::unknown, QStringLiteral("Server error")));
                 },
                 kFallback, QStringLiteral("Server error"), false},
        TextCase{"refreshExpired",
                 [] {
                     // The refresh rejection text is passed through unchanged.
                     return std::make_exception_ptr(RefreshTokenExpiredException(
                         someRequest(), statusResponse(401), QStringLiteral("Refresh token rejected by server")));
                 },
                 kFallback, QStringLiteral("Refresh token rejected by server"), false},
        TextCase{"recordWithoutMessageUsesFallback",
                 [] {
                     // A 409 record with no message falls back to the caller's text.
                     return std::make_exception_ptr(
                         ApiException(someRequest(), statusResponse(409), ApiErrorKind::badResponse));
                 },
                 kFallback, kFallback, false},
        TextCase{"recordWithoutMessageOrFallback",
                 [] {
                     // With neither a message nor a fallback, the generic text is used.
                     return std::make_exception_ptr(
                         ApiException(someRequest(), statusResponse(409), ApiErrorKind::badResponse));
                 },
                 std::nullopt, ApiErrorText::generic, false},
        TextCase{"programmingErrorUsesFallback", [] { return std::make_exception_ptr(std::logic_error("oops")); },
                 kFallback, kFallback, false},
        TextCase{"programmingErrorWithoutFallback", [] { return std::make_exception_ptr(std::logic_error("oops")); },
                 std::nullopt, ApiErrorText::generic, false}),
    [](const auto &row) { return std::string(row.param.name); });

// Completes at once with 42 for the pass-through test.
QCoro::Task<int> succeed() {
    co_return 42;
}

QCoro::Task<int> failWith(std::exception_ptr error) {
    // The co_await makes failWith a coroutine, so the rethrown error is stored in the returned
    // task and only surfaces when that task is awaited.
    co_await QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
    std::rethrow_exception(error);
}

TEST(GuardedCall, PassesResultsThroughWithoutNotifying) {
    RecordingNotifier notifier;
    // The call's value comes back unchanged, and nothing is posted.
    EXPECT_EQ(await(runGuardedApiCall([] { return succeed(); }, kFallback, notifier)), 42);
    EXPECT_TRUE(notifier.posted.isEmpty());
}

TEST(GuardedCall, NotifiesOnceAfterOnErrorAndRethrowsTheSameError) {
    RecordingNotifier notifier;
    QStringList order;
    // A bad request that carries a server message, so the expected notice is that message.
    const std::exception_ptr original = std::make_exception_ptr(
        BadRequestException(someRequest(), statusResponse(400), ApiErrorKind::badResponse, QStringLiteral("Taken")));
    // The task is only built here; it runs when it is awaited inside the try below.
    auto guarded = runGuardedApiCall([&] { return failWith(original); }, kFallback, notifier,
                                     [&](const std::exception_ptr &) {
                                         // Records how many notices existed when onError ran,
                                         // which shows whether onError comes before or after the
                                         // notice.
                                         order << QStringLiteral("onError:") + QString::number(notifier.posted.size());
                                     });
    try {
        await(std::move(guarded));
        // Reached only if the guarded task returned normally.
        FAIL() << "the error was swallowed";
    } catch (const BadRequestException &e) {
        // The rethrown object keeps both its type and its message.
        EXPECT_EQ(e.message().value_or(QString()), QStringLiteral("Taken"));
    }
    // Zero means onError ran before the notice was posted.
    EXPECT_EQ(order, QStringList{QStringLiteral("onError:0")});
    ASSERT_EQ(notifier.posted.size(), 1);
    // The notice uses the type "error" and the server's message.
    EXPECT_EQ(notifier.posted[0], (QPair<QString, QString>{QStringLiteral("error"), QStringLiteral("Taken")}));
}

// Exposes the mixin's guardApiCall and notifyError to the test through a single notifier.
class NotifyingHolder : public ApiErrorNotificationMixin<RecordingNotifier> {
public:
    explicit NotifyingHolder(RecordingNotifier &notifier) : ApiErrorNotificationMixin(notifier) {}
    QCoro::Task<int> load(std::exception_ptr error) {
        // The error is captured by value, so the lambda still holds it when the task runs after
        // load returns; "Load failed" is the fallback text.
        return guardApiCall([error] { return failWith(error); }, QStringLiteral("Load failed"));
    }
    // Posts a notice for an error without any call being made.
    void report(const std::exception_ptr &error) { notifyError(error); }
};

TEST(GuardedCall, MixinReportsEveryFailureItsOwnNotification) {
    RecordingNotifier notifier;
    NotifyingHolder holder(notifier);
    // Both tasks are created before either one is awaited, and each still produces its own notice.
    auto first = holder.load(std::make_exception_ptr(std::runtime_error("x")));
    auto second = holder.load(std::make_exception_ptr(RequestTimeoutException(someRequest())));
    EXPECT_THROW(await(std::move(first)), std::runtime_error);
    EXPECT_THROW(await(std::move(second)), RequestTimeoutException);
    // A direct report of the host-not-found socket error, which maps to the no-network text as in
    // the table.
    holder.report(socketFailure(3, "Host not found"));
    // Three failures give three notices; nothing is merged.
    ASSERT_EQ(notifier.posted.size(), 3);
    // A plain runtime_error is not an API error, so the fallback text is posted.
    EXPECT_EQ(notifier.posted[0].second, QStringLiteral("Load failed"));
    EXPECT_EQ(notifier.posted[1].second, ApiErrorText::timeout);
    EXPECT_EQ(notifier.posted[2].second, ApiErrorText::noNetwork);
}

}  // namespace
