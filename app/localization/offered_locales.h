#pragma once

#include <QList>

#include <optional>

#include "localization/locale_element.h"
#include "localization/locales_decoding.h"

// The entries of supportedLocaleList() a user can switch to, in its order: those whose
// language has a table (for its language and country or for the language alone, as the
// tables are resolved) and English, which the bundled table carries. Offering a language
// without a table would switch to it and show every word in English. `current` is kept
// when listed, so the selection always shows.
QList<LocaleElement> offeredLocaleList(const std::optional<LocalesRoot> &tables,
                                       const std::optional<Locale> &current = std::nullopt);

// The same over the tables the process has fetched (LocalesStore).
QList<LocaleElement> offeredLocaleList(const std::optional<Locale> &current = std::nullopt);
