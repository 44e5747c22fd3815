#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

#include "localization/translations.h"

// Locale tag ("de_DE", "de") -> that language's table.
using LocalesRoot = QHash<QString, TranslationMap>;

// A payload that is not the JSON the locales endpoint promises.
class LocalesFormatError : public std::runtime_error {
public:
    explicit LocalesFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Decoding of the locales endpoint's reply and of the cache file. Everything from
// outside is checked: wrong shapes are dropped or reported, never trusted.
namespace LocalesDecoding {

// Trims, rejects an empty text ("Empty JSON payload"), drops a leading byte-order mark,
// then decodes JSON. Throws LocalesFormatError on malformed JSON.
QJsonValue parseJsonObject(const QString &text);

// The reply body's "data" member when the body is an object holding that key,
// otherwise the body itself. A body that is not JSON is handed on as text.
QJsonValue extractLocalesPayload(const QByteArray &body);

// The root must be a JSON object (or a text holding one); every member whose value
// coerces to a table is kept under its key, the others are dropped.
LocalesRoot decodeLocalesRoot(const QJsonValue &payload);

// A table from a member value: an object is stringified; a text starting with "{" or
// "[" is parsed and stringified when it is an object; anything else gives nothing.
std::optional<TranslationMap> coerceTranslationMap(const QJsonValue &value);

// Every member whose value is neither null, an object nor a list, as text.
TranslationMap stringifyTranslationMap(const QJsonObject &object);

// The text form of a JSON scalar: numbers without a needless ".0", "true"/"false".
QString valueText(const QJsonValue &value);

// The root as the cache file stores it: one object of locale tags, each an object of texts.
QByteArray encodeLocalesRoot(const LocalesRoot &root);

}  // namespace LocalesDecoding
