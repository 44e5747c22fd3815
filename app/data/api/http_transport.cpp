#include "data/api/http_transport.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <memory>

#include "data/api/reply_handle.h"

namespace {

// Set on a reply that cancelPending() stopped, so its end reads as a cancel, not a time-out.
constexpr const char *kCancelledProperty = "velmoraCancelled";

// Resumes when the reply finishes, or when it is destroyed first (its manager went away
// with the request still out), which QCoro's own reply awaiter never notices.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply *reply) : reply_(reply) {}

    bool await_ready() const noexcept { return reply_ == nullptr || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> awaiter) {
        // Resumed once: the first of the two signals drops both connections.
        auto resume = [this, awaiter] {
            QObject::disconnect(finished_);
            QObject::disconnect(destroyed_);
            awaiter.resume();
        };
        finished_ = QObject::connect(reply_, &QNetworkReply::finished, resume);
        destroyed_ = QObject::connect(reply_, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> reply_;
    QMetaObject::Connection finished_;
    QMetaObject::Connection destroyed_;
};

[[noreturn]] void throwCancelled(const ApiRequest &request) {
    throw ApiException(request, std::nullopt, ApiErrorKind::cancel, nullptr,
                       QStringLiteral("The request was cancelled"));
}

QUrl validatedUrl(const ApiRequest &request) {
    if (request.baseUrl.trimmed().isEmpty()) {
        throw ApiConfigurationError("No API base URL is configured");
    }
    const QUrl url(request.requestUrl(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        throw ApiConfigurationError("The API base URL is not a valid http(s) address");
    }
    return url;
}

QHttpMultiPart *buildMultipart(const MultipartForm &form) {
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : form.fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", multipartDisposition(name, std::nullopt));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    for (const MultipartFile &file : form.files) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", multipartDisposition(file.field, file.fileName));
        QByteArray contentType = file.contentType.toUtf8();
        contentType.replace('\r', "").replace('\n', "");
        part.setRawHeader("Content-Type",
                          contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : contentType);
        if (file.localPath.isEmpty()) {
            part.setBody(file.bytes);
        } else {
            auto *device = new QFile(file.localPath, multipart.get());
            if (!device->open(QIODevice::ReadOnly)) {
                throw std::runtime_error(
                    ("Cannot read the file to upload: " + file.fileName.value_or(file.field)).toStdString());
            }
            part.setBodyDevice(device);
        }
        multipart->append(part);
    }
    return multipart.release();
}

QNetworkReply *startRequest(QNetworkAccessManager &manager, const ApiRequest &request, QNetworkRequest &http) {
    switch (request.body) {
        case ApiRequest::Body::none:
            if (request.method == "GET") {
                return manager.get(http);
            }
            return manager.sendCustomRequest(http, request.method);
        case ApiRequest::Body::json:
            http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            return manager.sendCustomRequest(http, request.method, request.json.toJson());
        case ApiRequest::Body::multipart: {
            QHttpMultiPart *multipart = buildMultipart(request.form ? *request.form : MultipartForm{});
            QNetworkReply *reply = manager.sendCustomRequest(http, request.method, multipart);
            multipart->setParent(reply);
            return reply;
        }
    }
    return nullptr;
}

// Whether a body arrived encoded (gzip, deflate, br, ...) and was decoded on the way.
bool isContentEncoded(const QNetworkReply &reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity";
}

[[noreturn]] void throwStopped(const ApiRequest &request, QNetworkReply &reply, const HttpTransport::Settings &settings,
                               HttpTransport::StopReason reason) {
    if (reason == HttpTransport::StopReason::cancelled) {
        throwCancelled(request);
    }
    if (reason == HttpTransport::StopReason::receiveDeadline) {
        const QString message = QStringLiteral("The reply did not arrive within %1 ms; the request timed out")
                                    .arg(static_cast<qint64>(settings.timeout.count()));
        throw ApiException(request, std::nullopt, ApiErrorKind::receiveTimeout,
                           std::make_exception_ptr(TransportTimeoutError(message.toStdString())), message);
    }
    // With the status the server gave, so the failure is not taken for a lost connection.
    ApiResponse response;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.contentType = reply.rawHeader("Content-Type");
    response.data = QJsonValue::Null;
    const QString message =
        QStringLiteral("The server's reply is larger than %1 bytes; it was not read").arg(settings.maxReplyBytes);
    throw ApiException(request, response, ApiErrorKind::unknown,
                       std::make_exception_ptr(ResponseFormatError(message.toStdString())), message);
}

// Stops a reply that grows past the size cap or takes longer than the time-out to
// arrive once the request is out (the transfer time-out alone lets a reply that drips
// a byte at a time run for ever).
void watchReply(QNetworkReply *reply, const HttpTransport::Settings &settings,
                const std::shared_ptr<HttpTransport::StopReason> &stopped) {
    using HttpTransport::StopReason;
    auto stop = [reply, stopped](StopReason reason) {
        if (*stopped == StopReason::none) {
            *stopped = reason;
            reply->abort();
        }
    };
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [stop] { stop(StopReason::receiveDeadline); });
    const int timeoutMs = static_cast<int>(settings.timeout.count());
    auto startDeadline = [deadline, timeoutMs] {
        if (!deadline->isActive() && !deadline->property("started").toBool()) {
            deadline->setProperty("started", true);
            deadline->start(timeoutMs);
        }
    };
    const qint64 cap = settings.maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::requestSent, deadline, startDeadline);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, deadline, [reply, stop, startDeadline, cap] {
        startDeadline();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            stop(StopReason::tooLarge);  // announced: stop before reading any of it
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, deadline, [stop, cap](qint64 received, qint64) {
        if (received > cap) {
            stop(StopReason::tooLarge);
        }
    });
}

bool isJsonContentType(const QByteArray &contentType) {
    const QByteArray lower = contentType.toLower();
    return lower.contains("application/json") || lower.contains("+json") || lower.contains("text/json");
}

[[noreturn]] void throwTransportFailure(const ApiRequest &request, QNetworkReply &reply,
                                        std::chrono::milliseconds timeout, bool headersArrived) {
    const QNetworkReply::NetworkError code = reply.error();
    const std::string text = reply.errorString().toStdString();
    using Source = TransportIoError::Source;
    auto failure = [&](ApiErrorKind kind, Source source) {
        return ApiException(request, std::nullopt, kind, std::make_exception_ptr(TransportIoError(source, code, text)),
                            reply.errorString());
    };
    switch (code) {
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError: {
            // Aborts of the client's own are marked (stopped, cancelled): an unmarked
            // cancel is the transfer time-out striking.
            const QString message = QStringLiteral("No progress for %1 ms; the request timed out")
                                        .arg(static_cast<qint64>(timeout.count()));
            throw ApiException(request, std::nullopt,
                               headersArrived ? ApiErrorKind::receiveTimeout : ApiErrorKind::connectionTimeout,
                               std::make_exception_ptr(TransportTimeoutError(message.toStdString())), message);
        }
        case QNetworkReply::SslHandshakeFailedError:
            throw failure(ApiErrorKind::unknown, Source::tls);
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::ProtocolFailure:
            throw failure(ApiErrorKind::unknown, Source::http);
        default:
            if (code < QNetworkReply::ContentAccessDenied) {
                throw failure(ApiErrorKind::connectionError, Source::socket);
            }
            throw failure(ApiErrorKind::unknown, Source::io);
    }
}

}  // namespace

namespace HttpTransport {

ApiResponse finish(const ApiRequest &request, QNetworkReply &reply, const Settings &settings, StopReason stopped) {
    const std::chrono::milliseconds timeout = settings.timeout;
    if (stopped == StopReason::none && reply.property(kCancelledProperty).toBool()) {
        stopped = StopReason::cancelled;
    }
    if (stopped != StopReason::none) {
        throwStopped(request, reply, settings, stopped);
    }
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool hasStatus = statusAttribute.isValid() && statusAttribute.toInt() > 0;
    // Failures below HTTP (connection, TLS, time-out) win even when headers had arrived.
    if (reply.error() != QNetworkReply::NoError && reply.error() < QNetworkReply::ContentAccessDenied) {
        throwTransportFailure(request, reply, timeout, hasStatus);
    }
    if (!hasStatus) {
        throwTransportFailure(request, reply, timeout, false);
    }

    ApiResponse response;
    response.statusCode = statusAttribute.toInt();
    response.contentType = reply.rawHeader("Content-Type");
    const QByteArray body = reply.readAll();
    bool malformed = false;
    QString parseError;
    if (body.trimmed().isEmpty()) {
        response.data = QJsonValue::Null;
    } else if (isJsonContentType(response.contentType)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError) {
            malformed = true;
            parseError = error.errorString();
            response.data = QString::fromUtf8(body);
        } else if (doc.isObject()) {
            response.data = doc.object();
        } else if (doc.isArray()) {
            response.data = doc.array();
        } else {
            response.data = QJsonValue::Null;
        }
    } else {
        response.data = QString::fromUtf8(body);
    }

    if (response.statusCode < 200 || response.statusCode > 299) {
        throw ApiException(request, response, ApiErrorKind::badResponse, nullptr,
                           QStringLiteral("The server answered with status %1").arg(response.statusCode));
    }
    // A body that fails to decompress comes out empty, with a content error or none at all.
    const bool undecoded = reply.error() != QNetworkReply::NoError ||
                           (isContentEncoded(reply) && body.isEmpty() && response.statusCode != 204);
    if (undecoded) {
        response.data = QJsonValue::Null;
        throw ApiException(
            request, response, ApiErrorKind::unknown,
            std::make_exception_ptr(ResponseFormatError("the server's compressed reply could not be decoded (" +
                                                        reply.errorString().toStdString() + ")")));
    }
    if (malformed) {
        // No user-facing message: callers show their own fallback text; the log gets the cause.
        const std::string detail = "the server's reply is not valid JSON (" + parseError.toStdString() + ")";
        throw ApiException(request, response, ApiErrorKind::unknown,
                           std::make_exception_ptr(ResponseFormatError(detail)));
    }
    return response;
}

QCoro::Task<ApiResponse> perform(QNetworkAccessManager &manager, ApiRequest request, Settings settings) {
    QNetworkRequest http(validatedUrl(request));
    http.setAttribute(QNetworkRequest::Http2AllowedAttribute, settings.allowHttp2);
    // A redirect to another host must not carry the bearer token along.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    http.setTransferTimeout(static_cast<int>(settings.timeout.count()));
    auto stopped = std::make_shared<StopReason>(StopReason::none);
    if (!request.bearerToken.isEmpty()) {
        QByteArray token = request.bearerToken.toUtf8();
        token.replace('\r', "").replace('\n', "");  // a token never adds a header line
        http.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token);
    }
    const ReplyHandle reply(startRequest(manager, request, http));
    watchReply(reply.get(), settings, stopped);
    co_await ReplyEnd(reply.get());
    if (reply.get() == nullptr) {
        throwCancelled(request);  // destroyed with its manager before it finished
    }
    co_return finish(request, *reply.get(), settings, *stopped);
}

void cancelPending(QNetworkAccessManager &manager) {
    // Its own replies only, not those of managers it may parent. Watched, since an abort
    // resumes its perform at once, which may end other replies meanwhile.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply *reply : manager.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly)) {
        replies.append(reply);
    }
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && !reply->isFinished()) {
            reply->setProperty(kCancelledProperty, true);
            reply->abort();
        }
    }
}

}  // namespace HttpTransport
