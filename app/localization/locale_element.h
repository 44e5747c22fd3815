#pragma once

#include <QList>
#include <QString>

#include "localization/locale.h"

// A locale the user can pick, with its English display name.
struct LocaleElement {
    Locale locale;
    QString name;

    // "LocaleElement(locale: de_DE, name: German (Germany))"
    QString toString() const;

    friend bool operator==(const LocaleElement &a, const LocaleElement &b) {
        return a.locale == b.locale && a.name == b.name;
    }
};

// Every locale the application offers, in the order the language pickers show them.
const QList<LocaleElement> &supportedLocaleList();

// The locales of supportedLocaleList(), in the same order.
QList<Locale> supportedLocales();
