#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <optional>

class QWidget;

// Text key -> text.
using TranslationMap = QHash<QString, QString>;
// Placeholder name -> value; values are shown in their text form.
using TranslationParams = QVariantMap;

// Fills every "{name}" whose name has a parameter, in one pass over the text: a value
// that itself contains braces is inserted as it stands and never expanded again.
// Placeholders without a parameter stay as written.
QString fillPlaceholders(const QString &text, const TranslationParams &params);

// One language's table of texts. A key without a text renders as the key itself.
class Translations {
public:
    Translations() = default;
    explicit Translations(TranslationMap map) : map_(std::move(map)) {}

    QString translate(const QString &key, const TranslationParams &params = {}) const;
    const TranslationMap &map() const { return map_; }

    // The table the application currently shows; a programming error (assertion) when
    // none has been loaded yet. The context is accepted for symmetry with t().
    static const Translations &of(const QWidget *context);
    // The same without the assertion.
    static const Translations *maybeOf(const QWidget *context);

    friend bool operator==(const Translations &a, const Translations &b) { return a.map_ == b.map_; }

private:
    TranslationMap map_;
};

// The English table bundled with the application ("assets/fallback.json"). Until
// preload() has run every key translates to itself.
class FallbackTranslations {
public:
    // Reads the asset once; later calls keep the table already read.
    static void preload();
    static QString translate(const QString &key, const TranslationParams &params = {});
    // A copy of the bundled table (empty before preload()).
    static TranslationMap bundledMap();
    static bool isLoaded();

    // Tests: forget the table so that the next preload() reads the asset again.
    static void resetForTesting();

private:
    static std::optional<TranslationMap> &assetMap();
};
