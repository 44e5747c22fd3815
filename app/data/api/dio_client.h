#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "completion/completion.h"
#include "data/api/api_exceptions.h"
#include "data/api/api_request.h"
#include "data/api/connectivity_service.h"
#include "data/api/http_transport.h"

class LoggerRepository;
class QNetworkAccessManager;

// True for the paths that are called without a bearer token.
bool isUnauthenticatedApiPath(const QString &path);

// What a client asks its owner: the tokens, what to do when they rotate, and the default
// base URL. Any may be empty.
struct DioClientHooks {
    std::function<std::optional<QString>()> accessTokenProvider;
    std::function<std::optional<QString>()> refreshTokenProvider;
    std::function<QCoro::Task<void>(QString accessToken, QString refreshToken)> onTokensRotated;
    std::function<QCoro::Task<void>()> onAccessTokenRotated;
    // Default: "API_URL" of the loaded ".env" (reading it before the file is loaded fails,
    // and with it every request).
    std::function<QString()> defaultBaseUrlProvider;
};

struct DioClientOptions {
    std::chrono::milliseconds timeout{45000};              // connect, send and receive alike
    std::shared_ptr<ConnectivityService> connectivity;     // default: the system's
    qint64 maxReplyBytes = HttpTransport::kMaxReplyBytes;  // a larger reply body is not read
};

// The one HTTP client of the backend REST API. Every request is re-based on the current
// base URL, refused while the machine is offline, carries the access token, and fails
// only with the API exception classes. When the backend says the access token has
// expired, one shared refresh serves every request that meets it, and each is retried once.
class DioClient : public QObject {
    Q_OBJECT
public:
    using Options = DioClientOptions;

    static DioClient &instance();

    explicit DioClient(Options options = {}, QObject *parent = nullptr);
    ~DioClient() override;

    // The token hooks, installed by the service registry on the shared client.
    DioClientHooks &hooks() { return hooks_; }

    QString defaultBaseUrl() const;
    QString baseUrl() const;
    const std::optional<QString> &overrideBaseUrl() const { return override_; }
    // Blank or absent clears the override; otherwise the trimmed text becomes it.
    void updateBaseUrl(const std::optional<QString> &url);

    ConnectivityService &connectivity() { return *options_.connectivity; }
    // The one offline rule: whether a request to the current base URL may go (a loopback
    // base URL needs no network interface). A check that cannot tell lets it go.
    QCoro::Task<bool> mayReachBackend();
    void setTimeout(std::chrono::milliseconds timeout) { options_.timeout = timeout; }
    void setMaxReplyBytes(qint64 bytes) { options_.maxReplyBytes = bytes; }

    QCoro::Task<ApiResponse> get(const QString &path);
    QCoro::Task<ApiResponse> post(const QString &path, JsonBody body);
    QCoro::Task<ApiResponse> postMultipart(const QString &path, MultipartForm form);
    // Runs a request through the request interceptor, the transport and the error interceptor.
    QCoro::Task<ApiResponse> send(ApiRequest request);

    // The tokens the next request uses: the provider's, or the pair of the last refresh
    // until the provider has it (a hook that failed to store it still leaves it in use).
    std::optional<QString> currentAccessToken();
    std::optional<QString> currentRefreshToken();

    bool isRefreshing() const { return refreshInFlight_.has_value(); }

    // Ends every request still out (a token refresh too) with a cancel error: at sign-out,
    // and when the client goes away, so no caller is left waiting for ever.
    void cancelPending();

private:
    struct RotatedTokens {
        QString accessToken;
        QString refreshToken;
        std::optional<QString> replacedAccessToken;  // what the provider said before the refresh
    };

    void prepare(ApiRequest &request);
    void logRequest(const ApiRequest &request) const;
    QCoro::Task<ApiResponse> handleFailure(ApiRequest request, std::exception_ptr failure);
    QCoro::Task<ApiResponse> refreshAndRetry(ApiRequest request, ApiException failure);
    QCoro::Task<ApiResponse> joinRefresh(ApiRequest request, Completion<void> flight);
    QCoro::Task<ApiResponse> startRefresh(ApiRequest request, QString refreshToken);
    QCoro::Task<ApiResponse> postRefreshToken(QString refreshToken);
    std::exception_ptr refreshFailure(const ApiRequest &request, const std::exception_ptr &error);
    void dropRotatedTokensIfStored();

    Options options_;
    DioClientHooks hooks_;
    std::optional<QString> override_;
    LoggerRepository &logger_;
    QNetworkAccessManager *manager_;
    std::optional<Completion<void>> refreshInFlight_;  // the token refresh others join
    std::optional<RotatedTokens> rotated_;
    bool closing_ = false;  // being destroyed: no new request goes out
};
