/*
 * Checks the localization layer: placeholder filling, lookups that render a missing key as itself,
 * the process-wide fallback table read from the bundled asset, decoding of locale payloads, locale
 * resolution and tag parsing. The fallback table and the asset root are global state shared by
 * every test in the binary. A test that changes them calls resetForTesting and preload afterwards
 * to restore the real table. Tests that expect English text call preload first, because before a
 * preload every key translates to itself.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "localization/locale.h"
#include "localization/locale_element.h"
#include "localization/locales_decoding.h"
#include "localization/localizations.h"
#include "localization/translations.h"
#include "localization/translations_delegate.h"
#include "utils/assets.h"

namespace {

// Turns a UTF-8 literal into a QString, so the accented and non-Latin test texts keep their
// characters.
QString q(const char *text) {
    return QString::fromUtf8(text);
}

// One row of the placeholder table: the source text, the named values, and the exact string
// fillPlaceholders must return.
struct PlaceholderCase {
    const char *text;
    TranslationParams params;
    const char *expected;
};

TEST(Placeholders, FillsNamedValuesInOnePass) {
    // The rows show that every occurrence of a name is replaced, and that an unknown name or an
    // unclosed brace stays literal. "{{a}}" yields "{v}" because only the inner brace pair forms a
    // placeholder. Booleans and doubles render as "true" and "1.5".
    const PlaceholderCase cases[] = {
        {"{n} and {n}", {{q("n"), 2}}, "2 and 2"},
        {"Hi {name}, {missing}", {{q("name"), q("Ann")}}, "Hi Ann, {missing}"},
        // A value holding a placeholder is inserted as it stands, never expanded again.
        {"{a}{b}", {{q("a"), q("{b}")}, {q("b"), q("x")}}, "{b}x"},
        {"{{a}}", {{q("a"), q("v")}}, "{v}"},
        {"no braces", {{q("a"), q("v")}}, "no braces"},
        {"{a", {{q("a"), q("v")}}, "{a"},
        {"{flag} {pi}", {{q("flag"), true}, {q("pi"), 1.5}}, "true 1.5"},
    };
    for (const PlaceholderCase &c : cases) {
        // Streaming the source text makes a failing row identify itself.
        EXPECT_EQ(fillPlaceholders(q(c.text), c.params), q(c.expected)) << c.text;
    }
}

TEST(Translations, MissingKeyRendersAsKeyWithParameters) {
    // Placeholders are filled both in a found text and in the key itself when it is absent, so
    // "absent {x}" with x = 1 becomes "absent 1".
    const Translations translations(TranslationMap{{q("hello"), q("Hello {who}")}});
    EXPECT_EQ(translations.translate(q("hello"), {{q("who"), q("Bo")}}), q("Hello Bo"));
    EXPECT_EQ(translations.translate(q("absent")), q("absent"));
    EXPECT_EQ(translations.translate(q("absent {x}"), {{q("x"), 1}}), q("absent 1"));
}

TEST(FallbackTranslations, KeysTranslateToThemselvesUntilPreloaded) {
    // Clears the shared table, because an earlier test may already have preloaded it; this test
    // needs the state before any load.
    FallbackTranslations::resetForTesting();
    EXPECT_EQ(FallbackTranslations::translate(q("incomingCall")), q("incomingCall"));
    EXPECT_TRUE(FallbackTranslations::bundledMap().isEmpty());
    // Reads the bundled asset. From here the same key yields its English text, and the callerName
    // parameter is filled into the body text.
    FallbackTranslations::preload();
    EXPECT_EQ(FallbackTranslations::translate(q("incomingCall")), q("Incoming call"));
    EXPECT_EQ(FallbackTranslations::translate(q("incomingCallBody"), {{q("callerName"), q("Ann")}}),
              q("Ann is calling you"));
}

TEST(FallbackTranslations, ABrokenAssetLeavesKeysReadable) {
    // The file written here is malformed JSON, and Assets is pointed at its folder, so preload
    // meets an unparsable fallback.json. The test expects keys to keep translating to themselves.
    QTemporaryDir dir;
    QFile file(dir.filePath(q("fallback.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    FallbackTranslations::resetForTesting();
    Assets::setRoot(dir.path());
    FallbackTranslations::preload();
    EXPECT_EQ(FallbackTranslations::translate(q("settings")), q("settings"));
    // Restores the source asset root and reloads the table. Without this, later tests in the
    // binary would run against the broken folder and an empty table.
    Assets::setRoot(q(VELMORA_SOURCE_ASSETS_DIR));
    FallbackTranslations::resetForTesting();
    FallbackTranslations::preload();
}

// The bundled table holds the keys the screens name, and every placeholder a screen
// fills is present in its text.
TEST(FallbackAsset, CarriesTheKeysAndPlaceholdersTheScreensUse) {
    // Reads the asset file directly rather than through FallbackTranslations, so the checks are on
    // the file contents themselves.
    const std::optional<QByteArray> bytes = Assets::read(q("assets/fallback.json"));
    ASSERT_TRUE(bytes.has_value());
    const QJsonObject table = QJsonDocument::fromJson(*bytes).object();
    ASSERT_FALSE(table.isEmpty());
    // Each pair is a key and the placeholder name the code fills for it. Unknown placeholders are
    // left as they stand, so a renamed placeholder in the JSON would show literally on screen.
    const QPair<const char *, const char *> withParameters[] = {
        {"incomingCallBody", "callerName"},
        {"desktopLayoutIncomingCallFrom", "callerName"},
        {"desktopLayoutInCallWith", "callerName"},
        {"enterVerificationCode", "email"},
        {"developerEnvironmentLine", "environment"},
        {"developerEndpointLine", "url"},
        {"noSearchResultsFor", "query"},
        {"failedToSendVoiceNote", "error"},
        {"couldNotOpenFile", "error"},
        {"downloadedTo", "filePath"},
        {"remoteControlDesktopRequestBody", "agentName"},
    };
    for (const auto &[key, parameter] : withParameters) {
        EXPECT_TRUE(table.value(q(key)).toString().contains(q("{") + q(parameter) + q("}"))) << key;
    }
    // These keys are looked up without parameters, so only their presence as strings is required.
    for (const char *key :
         {"appName", "trayShowApp", "trayQuit", "desktopLoadingGettingThere", "supportAgentDefault",
          "accessibilityDisclosureBodyMac", "accessibilityDisclosureData8", "online", "offline", "goToCall",
          "floatingCallStopScreenSharing", "developerTunnel", "profileCropError", "showMore"}) {
        EXPECT_TRUE(table.value(q(key)).isString()) << key;
    }
    // Keys are lowerCamelCase identifiers and no text is empty.
    const QRegularExpression identifier(q("^[a-z][A-Za-z0-9]*$"));
    // Walks every key in the table; a failure prints the offending key.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        EXPECT_TRUE(identifier.match(it.key()).hasMatch()) << it.key().toStdString();
        EXPECT_FALSE(it.value().toString().isEmpty()) << it.key().toStdString();
    }
}

TEST(LocalesDecoding, AcceptsTheShapesTheEndpointSends) {
    // The shapes are: the table under "data" or at the top level, one language's table encoded as
    // a JSON string, leading bytes and spaces before the object, and the whole root as a string
    // under "data". extractLocalesPayload unwraps the body and decodeLocalesRoot parses it. Each
    // shape must yield de.hello = "Hallo".
    const QByteArray bodies[] = {
        R"({"data": {"de": {"hello": "Hallo"}}})",         R"({"de": {"hello": "Hallo"}})",
        R"({"data": {"de": "{\"hello\": \"Hallo\"}"}})",   "\xEF\xBB\xBF  {\"de\": {\"hello\": \"Hallo\"}}",
        R"({"data": "{\"de\": {\"hello\": \"Hallo\"}}"})",
    };
    for (const QByteArray &body : bodies) {
        const LocalesRoot root = LocalesDecoding::decodeLocalesRoot(LocalesDecoding::extractLocalesPayload(body));
        EXPECT_EQ(root.value(q("de")).value(q("hello")), q("Hallo")) << body.constData();
    }
}

TEST(LocalesDecoding, DropsWhatIsNotATable) {
    // Scalars become their text form (3 → "3", 1.25 → "1.25", false → "false"), while nested
    // objects, arrays and null entries are dropped. A language whose value is neither an object
    // nor a string that parses to one is dropped whole: fr, it, es and pt here.
    const QByteArray body = R"({"de": {"n": 3, "f": 1.25, "b": false, "nested": {"x": 1}, "list": [1], "nil": null,
                                "text": "ok"},
                                "fr": "not json", "it": 7, "es": "[1, 2]", "pt": "{broken"})";
    const LocalesRoot root = LocalesDecoding::decodeLocalesRoot(LocalesDecoding::extractLocalesPayload(body));
    // The root must hold only "de", with no empty tables left for the dropped languages.
    EXPECT_EQ(root.keys(), QList<QString>{q("de")});
    const TranslationMap de = root.value(q("de"));
    EXPECT_EQ(de, (TranslationMap{{q("n"), q("3")}, {q("f"), q("1.25")}, {q("b"), q("false")}, {q("text"), q("ok")}}));
}

TEST(LocalesDecoding, RejectsPayloadsThatAreNotObjects) {
    // The empty body, blanks, an array, a bare string, a truncated object and a number must all
    // throw LocalesFormatError rather than yield an empty root.
    const QByteArray bodies[] = {"", "   ", "[1, 2]", "\"just text\"", "{oops", "42"};
    for (const QByteArray &body : bodies) {
        EXPECT_THROW(LocalesDecoding::decodeLocalesRoot(LocalesDecoding::extractLocalesPayload(body)),
                     LocalesFormatError)
            << body.constData();
    }
}

TEST(LocaleResolution, RegionalLocaleFallsBackToItsLanguageOverTheBundledTable) {
    FallbackTranslations::preload();
    // de_AT has an empty table, so the lookup must not stop there and instead takes de's text.
    // pt_BR has its own text, while pt_PT has no table and falls back to pt.
    const LocalesRoot tables{
        {q("de_AT"), {}},
        {q("de"), {{q("settings"), q("Einstellungen")}}},
        {q("he"), {{q("settings"), q("הגדרות")}}},
        {q("pt_BR"), {{q("settings"), q("Configurações")}}},
        {q("pt"), {{q("settings"), q("Definições")}}},
    };
    // Port 9 on loopback, together with the injected tables, means resolution works from the given
    // tables alone, with no fetch needed.
    const TranslationsDelegate delegate(q("http://127.0.0.1:9/api/public/getLocales"),
                                        TranslationsDelegate::kDefaultTimeToLive,
                                        TranslationsDelegate::defaultSupportedLocales(), tables);
    struct Case {
        Locale locale;
        const char *settings;
    };
    // iw_IL reaches the he table, so retired codes are made canonical before lookup. xx_YY has no
    // table at all and gets the bundled English text.
    const Case cases[] = {
        {Locale(q("de"), q("AT")), "Einstellungen"}, {Locale(q("de")), "Einstellungen"},
        {Locale(q("pt"), q("BR")), "Configurações"}, {Locale(q("pt"), q("PT")), "Definições"},
        {Locale(q("iw"), q("IL")), "הגדרות"},    // retired code for Hebrew
        {Locale(q("xx"), q("YY")), "Settings"},  // no table: the bundled English one
    };
    for (const Case &c : cases) {
        const TranslationMap map = delegate.resolveSelectedLocaleMap(c.locale);
        EXPECT_EQ(map.value(q("settings")), q(c.settings)) << c.locale.tag().toStdString();
        // The resolved map still carries bundled keys that the locale's table lacks.
        EXPECT_EQ(map.value(q("incomingCall")), q("Incoming call"));  // untranslated keys keep English
    }
}

TEST(SupportedLocales, ListAndSupportCheck) {
    const QList<LocaleElement> &list = supportedLocaleList();
    // The count and both ends pin the exact ordered list; adding or removing a supported locale
    // changes these expectations.
    ASSERT_EQ(list.size(), 99);
    EXPECT_EQ(list.first().toString(), q("LocaleElement(locale: af_ZA, name: Afrikaans (South Africa))"));
    EXPECT_EQ(list.last().locale, Locale(q("vi"), q("VN")));
    const TranslationsDelegate delegate(q("http://127.0.0.1:9/x"));
    EXPECT_TRUE(delegate.isSupported(Locale(q("pt"), q("AO"))));
    EXPECT_TRUE(delegate.isSupported(Locale(q("fil"), q("PH"))));
    // A region that appears elsewhere in the list does not make an unknown language supported.
    EXPECT_FALSE(delegate.isSupported(Locale(q("xx"), q("PT"))));
    EXPECT_FALSE(delegate.shouldReload());
}

TEST(LocaleTags, ParseAndCanonicalise) {
    // fromTag accepts a hyphen or an underscore and drops an encoding suffix after the dot.
    // QLocale::c() maps to en_US. canonical() replaces retired codes in both the language and the
    // region (in → id, BU → MM). languageTag() joins with a hyphen.
    EXPECT_EQ(Locale::fromTag(q("de-DE")), Locale(q("de"), q("DE")));
    EXPECT_EQ(Locale::fromTag(q("de_DE.UTF-8")), Locale(q("de"), q("DE")));
    EXPECT_EQ(Locale::fromTag(q("fil")), Locale(q("fil")));
    EXPECT_EQ(Locale::fromQLocale(QLocale::c()), Locale(q("en"), q("US")));
    EXPECT_EQ(Locale(q("in"), q("BU")).canonical(), Locale(q("id"), q("MM")));
    EXPECT_EQ(Locale(q("de"), q("AT")).languageTag(), q("de-AT"));
}

TEST(Localizations, TextsComeFromTheBundledTableUntilALoadCompletes) {
    FallbackTranslations::preload();
    // With no completed load, tr answers from the bundled table.
    Localizations::instance().resetForTesting();
    EXPECT_EQ(tr(q("settings")), q("Settings"));
    // Without a widget context, t still answers and returns an unknown key unchanged;
    // maybeOf(nullptr) gives nullptr rather than some default instance.
    EXPECT_EQ(t(nullptr, q("unknownKey")), q("unknownKey"));
    EXPECT_EQ(Translations::maybeOf(nullptr), nullptr);
}

}  // namespace
