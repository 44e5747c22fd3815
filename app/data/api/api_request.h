#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

// A JSON object whose members are written in the order they were added (QJsonObject
// would sort them), so that a body goes out exactly as the endpoint table lists it.
class JsonBody {
public:
    struct Member {
        QString key;
        QJsonValue value;
    };

    JsonBody() = default;
    JsonBody(std::initializer_list<Member> members) {
        for (const Member &member : members) {
            members_.append({member.key, member.value});
        }
    }

    JsonBody &add(const QString &key, const QJsonValue &value);
    const QList<QPair<QString, QJsonValue>> &members() const { return members_; }

    QByteArray toJson() const;
    QJsonObject toObject() const;

private:
    QList<QPair<QString, QJsonValue>> members_;
};

// One file part of a multipart form: the content is either held in memory or read
// from a local file when the request is sent.
struct MultipartFile {
    QString field;
    std::optional<QString> fileName;  // absent: the part carries no file name
    QString contentType;
    QByteArray bytes;
    QString localPath;  // when set, the part's content is this file
};

struct MultipartForm {
    QList<QPair<QString, QString>> fields;  // sent first, in this order
    QList<MultipartFile> files;             // then the file parts, in this order
};

// The Content-Disposition value of a form part. Names from outside (file names picked
// by the user) cannot break out of the quoted value or the header line.
QByteArray multipartDisposition(const QString &field, const std::optional<QString> &fileName);
QByteArray escapeMultipartName(const QString &name);

// One request to the backend, as the client's interceptors see and change it.
struct ApiRequest {
    enum class Body { none, json, multipart };

    QByteArray method = "GET";
    QString path;
    Body body = Body::none;
    JsonBody json;
    std::shared_ptr<const MultipartForm> form;

    QString baseUrl;       // set by the request interceptor
    bool isRetry = false;  // already re-sent once after a token refresh
    QString bearerToken;   // the access token it was sent with; never printed

    static ApiRequest get(const QString &path);
    static ApiRequest post(const QString &path, JsonBody body);
    static ApiRequest postMultipart(const QString &path, MultipartForm form);

    // The base without one trailing "/", followed by the path (joined as text).
    QString requestUrl() const;

    // The body as text for the debug log, with passwords, tokens and codes masked.
    QString payloadForLog() const;
};

// Joins a base URL and a path as text.
QString joinBaseAndPath(const QString &base, const QString &path);

// A URL as a log line shows it: without any user name or password in it.
QString urlForLog(const QString &url);

// Member names whose values never reach a log line.
bool isSecretFieldName(const QString &name);
QJsonValue maskSecrets(const QJsonValue &value);

// The decoded reply: status, and the body as JSON when the server said it is JSON,
// as text otherwise, null when empty.
struct ApiResponse {
    int statusCode = 0;
    QJsonValue data = QJsonValue::Null;
    QByteArray contentType;
};
