#include "localization/offered_locales.h"

#include "localization/locales_store.h"

namespace {

const QString kBundledLanguage = QStringLiteral("en");

bool hasTable(const LocalesRoot &tables, const QString &tag) {
    const auto table = tables.constFind(tag);
    return table != tables.constEnd() && !table->isEmpty();
}

}  // namespace

QList<LocaleElement> offeredLocaleList(const std::optional<LocalesRoot> &tables, const std::optional<Locale> &current) {
    QList<LocaleElement> offered;
    for (const LocaleElement &entry : supportedLocaleList()) {
        const Locale canonical = entry.locale.canonical();
        const bool translated =
            canonical.languageCode == kBundledLanguage ||
            (tables && (hasTable(*tables, canonical.tag()) || hasTable(*tables, canonical.languageCode)));
        if (translated || (current && entry.locale == *current)) {
            offered.append(entry);
        }
    }
    return offered;
}

QList<LocaleElement> offeredLocaleList(const std::optional<Locale> &current) {
    return offeredLocaleList(LocalesStore::instance().root(), current);
}
