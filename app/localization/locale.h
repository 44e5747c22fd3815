#pragma once

#include <QHashFunctions>
#include <QLocale>
#include <QString>

// A language with an optional country, as the translation tables key them ("de" or
// "de_DE"). Codes are kept as given; canonical() swaps retired codes for current ones.
struct Locale {
    QString languageCode;
    QString countryCode;  // empty when the locale names no country

    Locale() = default;
    explicit Locale(QString language, QString country = {})
        : languageCode(std::move(language)), countryCode(std::move(country)) {}

    // "de_DE", or "de" without a country.
    QString tag() const;
    // "de-DE", or "de".
    QString languageTag() const;
    bool isEmpty() const { return languageCode.isEmpty(); }

    // Retired ISO codes replaced by their current ones ("iw" -> "he", "BU" -> "MM").
    Locale canonical() const;

    // The locale of a Qt locale; the neutral "C" locale reads as English (United States).
    static Locale fromQLocale(const QLocale &locale);
    // Parses "de_DE", "de-DE" or "de"; an empty text gives an empty locale.
    static Locale fromTag(const QString &tag);

    QString toString() const { return tag(); }

    friend bool operator==(const Locale &a, const Locale &b) {
        return a.languageCode == b.languageCode && a.countryCode == b.countryCode;
    }
    friend bool operator!=(const Locale &a, const Locale &b) { return !(a == b); }
};

inline size_t qHash(const Locale &locale, size_t seed = 0) {
    return qHashMulti(seed, locale.languageCode, locale.countryCode);
}
