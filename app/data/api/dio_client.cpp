#include "data/api/dio_client.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScopeGuard>

#include "data/api/error_mapping.h"
#include "data/api/http_transport.h"
#include "data/logger/logger_repository.h"
#include "utils/dot_env.h"

namespace {

const QString kTag = QStringLiteral("DioClient");
const QString kOfflineText = QStringLiteral("No internet connection. Check your network and try again.");
const QString kRefreshPath = QStringLiteral("/refreshToken");

std::optional<QString> callProvider(const std::function<std::optional<QString>()> &provider) {
    if (!provider) {
        return std::nullopt;
    }
    try {
        return provider();
    } catch (...) {
        return std::nullopt;
    }
}

// The new pair of a refresh reply: {"data": {"accessToken": ..., "refreshToken": ...}}.
// A body of another shape is an error; absent or null members come back empty.
std::pair<QString, QString> tokenPairOf(const QJsonValue &body) {
    if (!body.isObject() || !body.toObject().value(QStringLiteral("data")).isObject()) {
        throw ApiShapeError("the reply of /refreshToken has no \"data\" object");
    }
    const QJsonObject data = body.toObject().value(QStringLiteral("data")).toObject();
    auto text = [&](const QString &key) {
        const QJsonValue value = data.value(key);
        if (value.isUndefined() || value.isNull()) {
            return QString();
        }
        if (!value.isString()) {
            throw ApiShapeError(("\"" + key + "\" of the /refreshToken reply is not text").toStdString());
        }
        return value.toString();
    };
    return {text(QStringLiteral("accessToken")), text(QStringLiteral("refreshToken"))};
}

ApiRequest refreshRequest(const QString &refreshToken) {
    return ApiRequest::post(kRefreshPath, JsonBody{{QStringLiteral("refreshToken"), refreshToken}});
}

}  // namespace

bool isUnauthenticatedApiPath(const QString &path) {
    static const QStringList paths = {
        QStringLiteral("/login"),
        QStringLiteral("/register"),
        QStringLiteral("/requestPasswordReset"),
        QStringLiteral("/resetPassword"),
        QStringLiteral("/requestEmailVerification"),
        QStringLiteral("/verifyEmailWithCode"),
        kRefreshPath,
    };
    QString normalised = path;
    if (normalised.size() > 1 && normalised.endsWith(QLatin1Char('/'))) {
        normalised.chop(1);
    }
    return paths.contains(normalised);
}

DioClient &DioClient::instance() {
    // Never destroyed: requests may still be in flight while the process ends.
    static auto *client = new DioClient();
    return *client;
}

DioClient::DioClient(Options options, QObject *parent)
    : QObject(parent),
      options_(std::move(options)),
      logger_(LoggerRepository::instance()),
      manager_(new QNetworkAccessManager(this)) {
    if (!options_.connectivity) {
        options_.connectivity = ConnectivityService::system();
    }
}

DioClient::~DioClient() {
    // The callers resume now, while this client is still whole; what they send meanwhile
    // is refused as cancelled.
    closing_ = true;
    cancelPending();
}

void DioClient::cancelPending() {
    // The refresh managers are this client's children too.
    QList<QPointer<QNetworkAccessManager>> managers;
    for (QNetworkAccessManager *manager : findChildren<QNetworkAccessManager *>()) {
        managers.append(manager);
    }
    for (const QPointer<QNetworkAccessManager> &manager : managers) {
        if (manager) {
            HttpTransport::cancelPending(*manager);
        }
    }
}

QString DioClient::defaultBaseUrl() const {
    if (hooks_.defaultBaseUrlProvider) {
        return hooks_.defaultBaseUrlProvider();
    }
    return DotEnv::instance().get(QStringLiteral("API_URL"));
}

QString DioClient::baseUrl() const {
    if (override_ && !override_->isEmpty()) {
        return *override_;
    }
    return defaultBaseUrl();
}

void DioClient::updateBaseUrl(const std::optional<QString> &url) {
    const QString trimmed = url ? url->trimmed() : QString();
    if (trimmed.isEmpty()) {
        override_.reset();
    } else {
        override_ = trimmed;
    }
    if (override_) {
        logger_.info(QStringLiteral("Using override API base URL: ") + urlForLog(*override_), kTag);
        return;
    }
    QString fallback;
    try {
        fallback = defaultBaseUrl();
    } catch (const std::exception &) {
        fallback = QStringLiteral("(not configured)");
    }
    logger_.info(QStringLiteral("Using default API base URL: ") + urlForLog(fallback), kTag);
}

QCoro::Task<ApiResponse> DioClient::get(const QString &path) {
    return send(ApiRequest::get(path));
}

QCoro::Task<ApiResponse> DioClient::post(const QString &path, JsonBody body) {
    return send(ApiRequest::post(path, std::move(body)));
}

QCoro::Task<ApiResponse> DioClient::postMultipart(const QString &path, MultipartForm form) {
    return send(ApiRequest::postMultipart(path, std::move(form)));
}

void DioClient::dropRotatedTokensIfStored() {
    if (!rotated_) {
        return;
    }
    // Once the provider answers with the new token, or with anything other than what it
    // said before the refresh (a new sign-in, a sign-out), its answer is the newer one.
    const std::optional<QString> provided = callProvider(hooks_.accessTokenProvider);
    if (provided == rotated_->accessToken || provided != rotated_->replacedAccessToken) {
        rotated_.reset();
    }
}

std::optional<QString> DioClient::currentAccessToken() {
    dropRotatedTokensIfStored();
    if (rotated_) {
        return rotated_->accessToken;
    }
    return callProvider(hooks_.accessTokenProvider);
}

std::optional<QString> DioClient::currentRefreshToken() {
    dropRotatedTokensIfStored();
    if (rotated_) {
        return rotated_->refreshToken;
    }
    return callProvider(hooks_.refreshTokenProvider);
}

void DioClient::prepare(ApiRequest &request) {
    request.bearerToken.clear();
    if (!isUnauthenticatedApiPath(request.path)) {
        request.bearerToken = currentAccessToken().value_or(QString());
    }
    const QString base = baseUrl();
    if (request.baseUrl.isEmpty() || request.baseUrl != base) {
        request.baseUrl = base;
    }
}

void DioClient::logRequest(const ApiRequest &request) const {
    QString payload;
    try {
        payload = request.payloadForLog();
    } catch (...) {
        payload = QStringLiteral("unserializable payload");
    }
    logger_.debug(QStringLiteral("→ ") + QString::fromUtf8(request.method) + QLatin1Char(' ') + request.path +
                      QStringLiteral(" | baseUrl=") + urlForLog(request.baseUrl) + QStringLiteral(" (override=") +
                      urlForLog(override_.value_or(QStringLiteral("default"))) + QStringLiteral(") | requestUrl=") +
                      urlForLog(request.requestUrl()) + QStringLiteral(" | payload=") + payload,
                  DebugLevel::fine, kTag);
}

QCoro::Task<bool> DioClient::mayReachBackend() {
    QString target;
    try {
        target = baseUrl();
    } catch (...) {
        // A missing base URL is reported when the request is prepared.
    }
    try {
        co_return co_await options_.connectivity->mayReach(target);
    } catch (...) {
        co_return true;  // a check that cannot tell lets the request go
    }
}

QCoro::Task<ApiResponse> DioClient::send(ApiRequest request) {
    const bool online = co_await mayReachBackend();
    if (!online) {
        throw NetworkException(request, kOfflineText);
    }
    if (closing_) {
        throw ApiException(request, std::nullopt, ApiErrorKind::cancel, nullptr,
                           QStringLiteral("The request was cancelled"));
    }
    prepare(request);
    logRequest(request);

    std::exception_ptr failure;
    try {
        co_return co_await HttpTransport::perform(*manager_, request, {options_.timeout, true, options_.maxReplyBytes});
    } catch (const ApiException &) {
        failure = std::current_exception();
    }
    co_return co_await handleFailure(std::move(request), failure);
}

QCoro::Task<ApiResponse> DioClient::handleFailure(ApiRequest request, std::exception_ptr failure) {
    const ApiException &error = *asApiException(failure);
    const ErrorDecision decision = mapApiError(error, failure);
    if (decision.action == ErrorDecision::Action::refresh) {
        co_return co_await refreshAndRetry(std::move(request), error);
    }
    std::rethrow_exception(decision.error);
}

QCoro::Task<ApiResponse> DioClient::refreshAndRetry(ApiRequest request, ApiException failure) {
    if (request.isRetry) {
        // Already re-sent after a refresh and still refused: no endless refresh loop.
        throw UnauthorizedException(
            request, failure.response(), ApiErrorKind::badResponse,
            serverMessageOf(failure.response()).value_or(QStringLiteral("normal Unauthorized access")));
    }
    if (refreshInFlight_) {
        co_return co_await joinRefresh(std::move(request), *refreshInFlight_);
    }
    const QString current = currentAccessToken().value_or(QString());
    if (!request.bearerToken.isEmpty() && !current.isEmpty() && current != request.bearerToken) {
        // Sent before the last refresh finished: the current token is already new.
        logger_.debug(QStringLiteral("Request used an older access token; retrying with the current one"),
                      DebugLevel::fine, kTag);
        request.isRetry = true;
        co_return co_await send(std::move(request));
    }
    const QString refreshToken = currentRefreshToken().value_or(QString());
    if (refreshToken.isEmpty()) {
        throw RefreshTokenExpiredException(request, failure.response(), QStringLiteral("No refresh token available"));
    }
    co_return co_await startRefresh(std::move(request), refreshToken);
}

QCoro::Task<ApiResponse> DioClient::joinRefresh(ApiRequest request, Completion<void> flight) {
    std::exception_ptr error;
    try {
        co_await flight;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const std::exception *object = exceptionObject(error);
        if (const auto *expired = dynamic_cast<const RefreshTokenExpiredException *>(object)) {
            throw RefreshTokenExpiredException(request, expired->response(), expired->message());
        }
        if (const auto *network = dynamic_cast<const NetworkRefreshException *>(object)) {
            throw NetworkRefreshException(request, network->message(), network->cause());
        }
        if (dynamic_cast<const ApiException *>(object) != nullptr) {
            std::rethrow_exception(error);
        }
        throw NetworkRefreshException(request, QStringLiteral("Awaited refresh failed: ") + describeError(error),
                                      error);
    }
    request.isRetry = true;
    try {
        co_return co_await send(request);
    } catch (const ApiException &) {
        throw;
    } catch (...) {
        throw NetworkRefreshException(
            request, QStringLiteral("Awaited refresh failed: ") + describeError(std::current_exception()),
            std::current_exception());
    }
}

QCoro::Task<ApiResponse> DioClient::startRefresh(ApiRequest request, QString refreshToken) {
    logger_.debug(QStringLiteral("Access token expired, trying to refresh..."), DebugLevel::fine, kTag);
    Completion<void> flight;
    refreshInFlight_ = flight;
    const std::optional<QString> replacedAccessToken = callProvider(hooks_.accessTokenProvider);

    std::exception_ptr error;
    try {
        const ApiResponse reply = co_await postRefreshToken(refreshToken);
        if (reply.data.isNull() || reply.data.isUndefined()) {
            error = std::make_exception_ptr(
                NetworkRefreshException(request, QStringLiteral("null response from /refreshToken")));
        } else {
            const auto [access, renewed] = tokenPairOf(reply.data);
            if (access.isEmpty() || renewed.isEmpty()) {
                error = std::make_exception_ptr(
                    NetworkRefreshException(request, QStringLiteral("incomplete token payload from /refreshToken")));
            } else {
                // The new pair is used from now on, whether or not the hooks manage to store it.
                rotated_ = RotatedTokens{access, renewed, replacedAccessToken};
                try {
                    if (hooks_.onTokensRotated) {
                        co_await hooks_.onTokensRotated(access, renewed);
                    }
                } catch (...) {
                    logger_.warning(QStringLiteral("onTokensRotated hook threw (non-fatal): ") +
                                    describeError(std::current_exception()));
                }
                try {
                    if (hooks_.onAccessTokenRotated) {
                        co_await hooks_.onAccessTokenRotated();
                    }
                } catch (...) {
                    logger_.warning(QStringLiteral("onAccessTokenRotated hook threw (non-fatal): ") +
                                    describeError(std::current_exception()));
                }
            }
        }
    } catch (...) {
        error = refreshFailure(request, std::current_exception());
    }

    // Cleared first: the requests that joined resume inside finish() and retry at once.
    if (refreshInFlight_ == flight) {
        refreshInFlight_.reset();
    }
    flight.finish(error);
    if (error) {
        std::rethrow_exception(error);
    }

    request.isRetry = true;
    try {
        co_return co_await send(request);
    } catch (const ApiException &) {
        throw;
    } catch (...) {
        throw ApiException(
            request, std::nullopt, ApiErrorKind::unknown, std::current_exception(),
            QStringLiteral("Request retry after token refresh failed: ") + describeError(std::current_exception()));
    }
}

std::exception_ptr DioClient::refreshFailure(const ApiRequest &request, const std::exception_ptr &error) {
    const ApiException *api = asApiException(error);
    if (api != nullptr && api->kind() == ApiErrorKind::cancel) {
        return error;  // cancelled with the rest: no failure of the session
    }
    logger_.error(QStringLiteral("Token refresh failed: ") + describeError(error));
    if (api != nullptr && api->response()) {
        const int status = api->response()->statusCode;
        // The server refused the refresh token itself: the session is over.
        if (status == 400 || status == 401 || status == 403) {
            return std::make_exception_ptr(RefreshTokenExpiredException(
                request, api->response(), QStringLiteral("Refresh token rejected by server")));
        }
    }
    return std::make_exception_ptr(NetworkRefreshException(
        request, QStringLiteral("Network error during token refresh: ") + describeError(error), error));
}

QCoro::Task<ApiResponse> DioClient::postRefreshToken(QString refreshToken) {
    ApiRequest request = refreshRequest(refreshToken);
    request.baseUrl = baseUrl();
    // A fresh client of its own: no interceptors, HTTP/1.1, the same time-outs. It is
    // released later, never here: this coroutine may resume inside one of its replies'
    // signals, where destroying the manager would pull the ground from under it.
    auto *manager = new QNetworkAccessManager(this);
    const auto release = qScopeGuard([manager] { manager->deleteLater(); });
    co_return co_await HttpTransport::perform(*manager, std::move(request),
                                              {options_.timeout, false, options_.maxReplyBytes});
}
