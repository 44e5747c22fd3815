#include "localization/translations.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "data/logger/logger_repository.h"
#include "localization/locales_decoding.h"
#include "localization/localizations.h"
#include "utils/assets.h"

QString fillPlaceholders(const QString &text, const TranslationParams &params) {
    if (params.isEmpty() || !text.contains(QLatin1Char('{'))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
            if (close > i) {
                const auto found = params.constFind(text.mid(i + 1, close - i - 1));
                if (found != params.constEnd()) {
                    out += found->toString();
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text.at(i);
        ++i;
    }
    return out;
}

QString Translations::translate(const QString &key, const TranslationParams &params) const {
    const auto found = map_.constFind(key);
    return fillPlaceholders(found != map_.constEnd() ? *found : key, params);
}

const Translations *Translations::maybeOf(const QWidget *context) {
    Q_UNUSED(context);
    return Localizations::instance().current();
}

const Translations &Translations::of(const QWidget *context) {
    const Translations *translations = maybeOf(context);
    Q_ASSERT_X(translations != nullptr, "Translations::of", "no translations loaded yet");
    if (translations == nullptr) {
        static const Translations empty;
        return empty;
    }
    return *translations;
}

std::optional<TranslationMap> &FallbackTranslations::assetMap() {
    static std::optional<TranslationMap> map;
    return map;
}

void FallbackTranslations::preload() {
    if (assetMap()) {
        return;
    }
    const std::optional<QByteArray> bytes = Assets::read(QStringLiteral("assets/fallback.json"));
    if (!bytes) {
        LoggerRepository::instance().warning(QStringLiteral("Could not read assets/fallback.json"));
        return;  // stays unloaded: keys show as themselves, a later preload may still succeed
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        LoggerRepository::instance().warning(QStringLiteral("Could not decode assets/fallback.json: ") +
                                             (parseError.error != QJsonParseError::NoError
                                                  ? parseError.errorString()
                                                  : QStringLiteral("not a JSON object")));
        assetMap() = TranslationMap{};
        return;
    }
    TranslationMap map;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        map.insert(it.key(), LocalesDecoding::valueText(it.value()));
    }
    assetMap() = std::move(map);
}

QString FallbackTranslations::translate(const QString &key, const TranslationParams &params) {
    const std::optional<TranslationMap> &map = assetMap();
    if (!map) {
        return fillPlaceholders(key, params);
    }
    const auto found = map->constFind(key);
    return fillPlaceholders(found != map->constEnd() ? *found : key, params);
}

TranslationMap FallbackTranslations::bundledMap() {
    return assetMap().value_or(TranslationMap{});
}

bool FallbackTranslations::isLoaded() {
    return assetMap().has_value();
}

void FallbackTranslations::resetForTesting() {
    assetMap().reset();
}
