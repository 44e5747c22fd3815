#include "data/storage/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace JsonText {

// QJsonDocument only reads and writes arrays and objects at the top level, so a value
// travels inside a one-element array.
QString encode(const QJsonValue &value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QJsonValue> decode(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
    // "1,2" would parse as two elements: only exactly one value is a stored value.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        return std::nullopt;
    }
    return doc.array().first();
}

}  // namespace JsonText
