#include "data/api/http_transport.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

namespace {

struct DeleteLater {
    void operator()(QObject *object) const {
        if (object != nullptr) {
            object->deleteLater();
        }
    }
};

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
            // The client never aborts a reply itself: a cancel is the transfer time-out striking.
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

ApiResponse finish(const ApiRequest &request, QNetworkReply &reply, std::chrono::milliseconds timeout) {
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
    if (!request.bearerToken.isEmpty()) {
        QByteArray token = request.bearerToken.toUtf8();
        token.replace('\r', "").replace('\n', "");  // a token never adds a header line
        http.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + token);
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply(startRequest(manager, request, http));
    co_await reply.get();
    co_return finish(request, *reply, settings.timeout);
}

}  // namespace HttpTransport
