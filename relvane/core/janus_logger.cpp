#include "relvane/core/janus_logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cstdio>

namespace relvane {

JanusLogger &JanusLogger::instance() {
    static JanusLogger logger;
    return logger;
}

QString JanusLogger::levelName(Level level) {
    switch (level) {
        case Level::Finest:
            return QStringLiteral("FINEST");
        case Level::Fine:
            return QStringLiteral("FINE");
        case Level::Info:
            return QStringLiteral("INFO");
        case Level::Warning:
            return QStringLiteral("WARNING");
        case Level::Severe:
            return QStringLiteral("SEVERE");
        case Level::Shout:
            return QStringLiteral("SHOUT");
        case Level::Off:
            return QStringLiteral("OFF");
    }
    return QString();
}

void JanusLogger::setSink(Sink sink) {
    const std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

void JanusLogger::log(Level level, const QString &message) const {
    if (level < this->level() || level == Level::Off) {
        return;
    }
    const QString line = QStringLiteral("[%1] %2: %3").arg(levelName(level), name(), message);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (sink_) {
        sink_(level, line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

namespace {

bool isSecretKey(const QString &key) {
    static const QStringList keys = {QStringLiteral("token"),      QStringLiteral("pin"),
                                     QStringLiteral("secret"),     QStringLiteral("apisecret"),
                                     QStringLiteral("new_secret"), QStringLiteral("new_pin"),
                                     QStringLiteral("password"),   QStringLiteral("credential")};
    return keys.contains(key, Qt::CaseInsensitive);
}

QJsonValue maskValue(const QJsonValue &value);

QJsonObject maskObject(const QJsonObject &object) {
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isSecretKey(it.key()) && !it.value().isNull()) {
            out.insert(it.key(), QStringLiteral("***"));
        } else if (it.key() == QLatin1String("sdp") && it.value().isString()) {
            out.insert(it.key(), redactSdp(it.value().toString()));
        } else if (it.key() == QLatin1String("text") && it.value().isString() &&
                   it.value().toString().contains(QLatin1String("\"pin\""))) {
            // Data-channel payloads nested as text (TextRoom joins) carry the room PIN.
            out.insert(it.key(), QStringLiteral("***"));
        } else {
            out.insert(it.key(), maskValue(it.value()));
        }
    }
    return out;
}

QJsonValue maskValue(const QJsonValue &value) {
    if (value.isObject()) {
        return maskObject(value.toObject());
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray()) {
            out.append(maskValue(item));
        }
        return out;
    }
    return value;
}

}  // namespace

QString redacted(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(maskObject(object)).toJson(QJsonDocument::Compact));
}

QString redactSdp(const QString &sdp) {
    static const QRegularExpression credentials(QStringLiteral("(a=ice-(?:ufrag|pwd):)[^\\r\\n]*"));
    QString out = sdp;
    out.replace(credentials, QStringLiteral("\\1***"));
    return out;
}

}  // namespace relvane
