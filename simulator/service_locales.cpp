/*
 * Builds the locale table from the assets folder: the fallback table serves both en_US and en, a
 * German table is added as de when present, and the result is empty when the fallback cannot be
 * read.
 */
#include "service_locales.h"

#include <QFile>
#include <QJsonDocument>

namespace {

QJsonObject readTable(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file, like JSON that is not an object, yields an empty table, which
        // callers treat as absent.
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

QJsonObject serviceLocales(const QString &assetsFolder) {
    const QJsonObject english = readTable(assetsFolder + QStringLiteral("/fallback.json"));
    if (english.isEmpty()) {
        return {};
    }
    QJsonObject locales{{QStringLiteral("en_US"), english}, {QStringLiteral("en"), english}};
    const QJsonObject german = readTable(assetsFolder + QStringLiteral("/demo/locale-de.json"));
    if (!german.isEmpty()) {
        locales.insert(QStringLiteral("de"), german);
    }
    return locales;
}
