#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>

#include "localization/locale.h"
#include "localization/locales_decoding.h"
#include "localization/translations.h"

// Produces the Translations of a locale: the backend's tables (held in memory and in a
// cache file for the cache lifetime) laid over the bundled English table. Every
// delegate shares the process-wide LocalesStore, so concurrent loads make one request.
class TranslationsDelegate {
public:
    static constexpr std::chrono::seconds kDefaultTimeToLive{3 * 60 * 60};
    static constexpr std::chrono::milliseconds kDefaultFetchCap{30000};

    // `localesUrl` is the API base URL followed by "/getLocales".
    explicit TranslationsDelegate(QString localesUrl, std::chrono::seconds timeToLive = kDefaultTimeToLive,
                                  QList<Locale> supportedLocales = defaultSupportedLocales(),
                                  LocalesRoot initialLocales = {});

    const QString &localesUrl() const { return localesUrl_; }
    std::chrono::seconds timeToLive() const { return timeToLive_; }
    const QList<Locale> &supported() const { return supportedLocales_; }
    const LocalesRoot &localesMap() const { return localesMap_; }

    // Supported when listed, or when any listed locale has the same language.
    bool isSupported(const Locale &locale) const;
    bool shouldReload() const { return false; }

    // Always completes with a Translations; on any failure the bundled table.
    QCoro::Task<Translations> load(Locale locale);

    // The bundled table overlaid with the first non-empty table of "L_C", then "L".
    TranslationMap resolveSelectedLocaleMap(const Locale &locale) const;

    // Tests shorten the 30 s cap of the network fetch.
    void setFetchCap(std::chrono::milliseconds cap) { fetchCap_ = cap; }

    static QList<Locale> defaultSupportedLocales();

private:
    QCoro::Task<void> populateLocales();
    static TranslationMap loadBundledFallbackMap();

    QString localesUrl_;
    std::chrono::seconds timeToLive_;
    QList<Locale> supportedLocales_;
    LocalesRoot localesMap_;
    std::chrono::milliseconds fetchCap_ = kDefaultFetchCap;
};
