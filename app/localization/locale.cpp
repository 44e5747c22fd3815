#include "localization/locale.h"

#include <QHash>

namespace {

// Language and region subtags the IANA registry marks as deprecated, with their
// preferred values.
const QHash<QString, QString> &retiredLanguages() {
    static const QHash<QString, QString> table{
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    return table;
}

const QHash<QString, QString> &retiredCountries() {
    static const QHash<QString, QString> table{
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    return table;
}

}  // namespace

QString Locale::tag() const {
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('_') + countryCode;
}

QString Locale::languageTag() const {
    return countryCode.isEmpty() ? languageCode : languageCode + QLatin1Char('-') + countryCode;
}

Locale Locale::canonical() const {
    return Locale(retiredLanguages().value(languageCode, languageCode),
                  retiredCountries().value(countryCode, countryCode));
}

Locale Locale::fromQLocale(const QLocale &locale) {
    if (locale.language() == QLocale::C) {
        return Locale(QStringLiteral("en"), QStringLiteral("US"));
    }
    return fromTag(locale.name());
}

Locale Locale::fromTag(const QString &tag) {
    QString text = tag.trimmed();
    // POSIX names may carry an encoding or modifier ("de_DE.UTF-8@euro").
    text = text.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = text.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return {};
    }
    return Locale(parts.value(0), parts.value(1));
}
