#include "localization/translations_delegate.h"

#include <QJsonObject>

#include <memory>

#include "data/logger/logger_repository.h"
#include "localization/locale_element.h"
#include "localization/locales_store.h"
#include "utils/assets.h"

TranslationsDelegate::TranslationsDelegate(QString localesUrl, std::chrono::seconds timeToLive,
                                           QList<Locale> supportedLocales, LocalesRoot initialLocales)
    : localesUrl_(std::move(localesUrl)),
      timeToLive_(timeToLive),
      supportedLocales_(std::move(supportedLocales)),
      localesMap_(std::move(initialLocales)) {}

QList<Locale> TranslationsDelegate::defaultSupportedLocales() {
    return supportedLocales();
}

bool TranslationsDelegate::isSupported(const Locale &locale) const {
    for (const Locale &supported : supportedLocales_) {
        if (supported == locale || supported.languageCode == locale.languageCode) {
            return true;
        }
    }
    return false;
}

QCoro::Task<Translations> TranslationsDelegate::load(Locale locale) {
    LoggerRepository &log = LoggerRepository::instance();
    try {
        co_await populateLocales();
        TranslationMap map = resolveSelectedLocaleMap(locale);
        log.debug(QStringLiteral("loaded translations for ") + locale.languageTag() + QStringLiteral(" (") +
                  QString::number(map.size()) + QStringLiteral(" keys)"));
        co_return Translations(std::move(map));
    } catch (const std::exception &e) {
        log.error(QStringLiteral("TranslationsDelegate.load failed, using bundled fallback: ") +
                  QString::fromUtf8(e.what()));
    } catch (...) {
        log.error(QStringLiteral("TranslationsDelegate.load failed, using bundled fallback: unknown error"));
    }
    co_return Translations(loadBundledFallbackMap());
}

QCoro::Task<void> TranslationsDelegate::populateLocales() {
    LocalesStore &store = LocalesStore::instance();
    if (store.isMemoryCacheFresh(timeToLive_)) {
        localesMap_ = *store.root();
        co_return;
    }
    if (const std::optional<Completion<void>> running = store.inFlight()) {
        co_await *running;
    } else {
        Completion<void> load;
        store.setInFlight(load);
        std::exception_ptr failure;
        try {
            co_await store.populate(store.now(), localesUrl_, timeToLive_, fetchCap_);
        } catch (...) {
            failure = std::current_exception();
        }
        if (store.inFlight() == load) {
            store.setInFlight(std::nullopt);
        }
        load.finish(failure);
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    localesMap_ = store.root().value_or(LocalesRoot{});
}

TranslationMap TranslationsDelegate::resolveSelectedLocaleMap(const Locale &locale) const {
    const Locale canonical = locale.canonical();
    TranslationMap resolved = loadBundledFallbackMap();
    LoggerRepository::instance().debug(QStringLiteral("current language code: ") + canonical.languageCode +
                                       QStringLiteral(", countryCode: ") + canonical.countryCode);
    QStringList candidates;
    if (!canonical.countryCode.isEmpty()) {
        candidates << canonical.languageCode + QLatin1Char('_') + canonical.countryCode;
    }
    candidates << canonical.languageCode;
    for (const QString &candidate : candidates) {
        const auto table = localesMap_.constFind(candidate);
        if (table == localesMap_.constEnd() || table->isEmpty()) {
            continue;
        }
        for (auto it = table->constBegin(); it != table->constEnd(); ++it) {
            resolved.insert(it.key(), it.value());
        }
        return resolved;
    }
    return resolved;
}

TranslationMap TranslationsDelegate::loadBundledFallbackMap() {
    const std::optional<QByteArray> bytes = Assets::read(QStringLiteral("assets/fallback.json"));
    if (bytes) {
        try {
            const QJsonValue decoded = LocalesDecoding::parseJsonObject(QString::fromUtf8(*bytes));
            if (decoded.isObject()) {
                TranslationMap map;
                const QJsonObject object = decoded.toObject();
                for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                    map.insert(it.key(), LocalesDecoding::valueText(it.value()));
                }
                return map;
            }
        } catch (const std::exception &e) {
            LoggerRepository::instance().warning(QStringLiteral("Could not decode assets/fallback.json: ") +
                                                 QString::fromUtf8(e.what()));
        }
    }
    FallbackTranslations::preload();
    return FallbackTranslations::bundledMap();
}
