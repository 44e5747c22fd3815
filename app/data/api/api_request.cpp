#include "data/api/api_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

const QString kMask = QStringLiteral("***");

// The compact JSON text of a single value (QJsonDocument only writes containers).
QByteArray valueToJson(const QJsonValue &value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace

JsonBody &JsonBody::add(const QString &key, const QJsonValue &value) {
    members_.append({key, value});
    return *this;
}

QByteArray JsonBody::toJson() const {
    QByteArray out = "{";
    for (qsizetype i = 0; i < members_.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += valueToJson(members_[i].first);
        out += ':';
        out += valueToJson(members_[i].second);
    }
    out += '}';
    return out;
}

QJsonObject JsonBody::toObject() const {
    QJsonObject object;
    for (const auto &[key, value] : members_) {
        object.insert(key, value);
    }
    return object;
}

QByteArray escapeMultipartName(const QString &name) {
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            out += "%22";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Line breaks and every other control byte, as browsers encode them.
            out += '%';
            out += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray multipartDisposition(const QString &field, const std::optional<QString> &fileName) {
    QByteArray value = "form-data; name=\"" + escapeMultipartName(field) + '"';
    if (fileName) {
        value += "; filename=\"" + escapeMultipartName(*fileName) + '"';
    }
    return value;
}

ApiRequest ApiRequest::get(const QString &path) {
    ApiRequest request;
    request.method = "GET";
    request.path = path;
    return request;
}

ApiRequest ApiRequest::post(const QString &path, JsonBody body) {
    ApiRequest request;
    request.method = "POST";
    request.path = path;
    request.body = Body::json;
    request.json = std::move(body);
    return request;
}

ApiRequest ApiRequest::postMultipart(const QString &path, MultipartForm form) {
    ApiRequest request;
    request.method = "POST";
    request.path = path;
    request.body = Body::multipart;
    request.form = std::make_shared<const MultipartForm>(std::move(form));
    return request;
}

QString joinBaseAndPath(const QString &base, const QString &path) {
    QString joined = base;
    if (joined.endsWith(QLatin1Char('/'))) {
        joined.chop(1);
    }
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) {
        joined += QLatin1Char('/');
    }
    return joined + path;
}

QString ApiRequest::requestUrl() const {
    return joinBaseAndPath(baseUrl, path);
}

QString urlForLog(const QString &url) {
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.userInfo().isEmpty()) {
        return url;
    }
    return parsed.toString(QUrl::RemoveUserInfo);
}

bool isSecretFieldName(const QString &name) {
    const QString lower = name.toLower();
    return lower.contains(QStringLiteral("password")) || lower.contains(QStringLiteral("token")) ||
           lower.endsWith(QStringLiteral("code")) || lower.endsWith(QStringLiteral("pin")) ||
           lower.contains(QStringLiteral("secret"));
}

QJsonValue maskSecrets(const QJsonValue &value) {
    if (value.isObject()) {
        QJsonObject masked;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            masked.insert(it.key(), isSecretFieldName(it.key()) ? QJsonValue(kMask) : maskSecrets(it.value()));
        }
        return masked;
    }
    if (value.isArray()) {
        QJsonArray masked;
        for (const QJsonValue &element : value.toArray()) {
            masked.append(maskSecrets(element));
        }
        return masked;
    }
    return value;
}

QString ApiRequest::payloadForLog() const {
    switch (body) {
        case Body::none:
            return QStringLiteral("null");
        case Body::json: {
            JsonBody masked;
            for (const auto &[key, value] : json.members()) {
                masked.add(key, isSecretFieldName(key) ? QJsonValue(kMask) : maskSecrets(value));
            }
            return QString::fromUtf8(masked.toJson());
        }
        case Body::multipart: {
            if (!form) {
                return QStringLiteral("null");
            }
            QStringList parts;
            for (const auto &[name, value] : form->fields) {
                parts << name + QLatin1Char('=') + (isSecretFieldName(name) ? kMask : value);
            }
            for (const MultipartFile &file : form->files) {
                const qint64 size = file.localPath.isEmpty() ? file.bytes.size() : -1;
                parts << file.field + QStringLiteral("=<file ") + file.fileName.value_or(QStringLiteral("(unnamed)")) +
                             QStringLiteral(", ") + file.contentType +
                             (size >= 0 ? QStringLiteral(", ") + QString::number(size) + QStringLiteral(" bytes")
                                        : QString()) +
                             QLatin1Char('>');
            }
            return QStringLiteral("FormData{") + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
    }
    return QStringLiteral("null");
}
