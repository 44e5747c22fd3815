#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

#include "data/api/api_request.h"

// How an HTTP request failed, before any mapping.
enum class ApiErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};

QString apiErrorKindName(ApiErrorKind kind);
bool isTimeoutKind(ApiErrorKind kind);

// Causes the transport attaches to a failure.
class TransportTimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A socket, TLS, HTTP-protocol or other I/O failure below the HTTP layer.
class TransportIoError : public std::runtime_error {
public:
    enum class Source { socket, tls, http, io };
    TransportIoError(Source source, int networkErrorCode, const std::string &text)
        : std::runtime_error(text), source_(source), code_(networkErrorCode) {}
    Source source() const { return source_; }
    int networkErrorCode() const { return code_; }

private:
    Source source_;
    int code_;
};

// A reply body that claims to be JSON and is not.
class ResponseFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reply whose payload has another shape than the endpoint promises.
class ApiShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client cannot build a request URL (no base URL configured, or it does not parse).
class ApiConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The HTTP layer's error record: every failure of the backend client is one of these.
class ApiException : public std::exception {
public:
    ApiException(ApiRequest request, std::optional<ApiResponse> response, ApiErrorKind kind,
                 std::exception_ptr cause = nullptr, std::optional<QString> message = std::nullopt);

    const ApiRequest &request() const { return request_; }
    const std::optional<ApiResponse> &response() const { return response_; }
    ApiErrorKind kind() const { return kind_; }
    const std::exception_ptr &cause() const { return cause_; }
    const std::optional<QString> &message() const { return message_; }

    // The class name, for logs and tests.
    virtual const char *typeName() const { return "ApiException"; }
    // "<type> [<kind>]: <message>"; never contains tokens or bodies.
    QString describe() const;
    const char *what() const noexcept override { return what_.constData(); }

private:
    ApiRequest request_;
    std::optional<ApiResponse> response_;
    ApiErrorKind kind_;
    std::exception_ptr cause_;
    std::optional<QString> message_;
    QByteArray what_;
};

class RequestTimeoutException : public ApiException {
public:
    RequestTimeoutException(ApiRequest request, std::exception_ptr cause = nullptr,
                            std::optional<QString> message = std::nullopt);
    const char *typeName() const override { return "RequestTimeoutException"; }
};

class NetworkException : public ApiException {
public:
    NetworkException(ApiRequest request, std::optional<QString> message = std::nullopt,
                     std::exception_ptr originalError = nullptr);
    const char *typeName() const override { return "NetworkException"; }
};

class NetworkRefreshException : public ApiException {
public:
    NetworkRefreshException(ApiRequest request, std::optional<QString> message = std::nullopt,
                            std::exception_ptr originalError = nullptr);
    const char *typeName() const override { return "NetworkRefreshException"; }
};

class RefreshTokenExpiredException : public ApiException {
public:
    RefreshTokenExpiredException(ApiRequest request, std::optional<ApiResponse> response = std::nullopt,
                                 std::optional<QString> message = std::nullopt);
    const char *typeName() const override { return "RefreshTokenExpiredException"; }
};

// The status errors: kind and message as the mapping rule gives them.
class StatusApiException : public ApiException {
public:
    StatusApiException(ApiRequest request, std::optional<ApiResponse> response, ApiErrorKind kind,
                       std::optional<QString> message)
        : ApiException(std::move(request), std::move(response), kind, nullptr, std::move(message)) {}
};

class BadRequestException : public StatusApiException {
public:
    using StatusApiException::StatusApiException;
    const char *typeName() const override { return "BadRequestException"; }
};

class UnauthorizedException : public StatusApiException {
public:
    using StatusApiException::StatusApiException;
    const char *typeName() const override { return "UnauthorizedException"; }
};

class ForbiddenException : public StatusApiException {
public:
    using StatusApiException::StatusApiException;
    const char *typeName() const override { return "ForbiddenException"; }
};

class NotFoundException : public StatusApiException {
public:
    using StatusApiException::StatusApiException;
    const char *typeName() const override { return "NotFoundException"; }
};

class ServerErrorException : public StatusApiException {
public:
    using StatusApiException::StatusApiException;
    const char *typeName() const override { return "ServerErrorException"; }
};

// The object an exception_ptr holds, when it derives from std::exception.
const std::exception *exceptionObject(const std::exception_ptr &error);
const ApiException *asApiException(const std::exception_ptr &error);
// Text form of any error, for logs: an API failure names its request.
QString describeError(const std::exception_ptr &error);
// The error's own message, for the user: an API failure's message without its request.
QString errorMessage(const std::exception_ptr &error);

// A request the client itself cancelled (sign-out, shutdown): no failure to show anyone.
bool isCancelledApiError(const std::exception_ptr &error);

// A time-out by kind or by its direct cause.
bool isTimeoutApiException(const ApiException &error);

// True for a failure without a response that the network caused: a connection error,
// an I/O failure at the root of the cause chain, or an unknown failure.
bool isNetworkDioException(const ApiException &error);
