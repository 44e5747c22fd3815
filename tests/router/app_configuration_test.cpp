#include <gtest/gtest.h>

#include <QJsonDocument>

#include <memory>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "core/hydrated_storage.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

}  // namespace

TEST(AppConfigurationState, ReadsStoredFormsAndMigratesTheLocaleCountry) {
    struct Case {
        const char *name;
        const char *stored;
        bool fits;
        std::optional<QString> localeCountryCode;
        std::optional<QString> appLocaleTag;  // nothing: no app locale
    };
    const QList<Case> cases = {
        {"written before localeCountryCode existed",
         R"({"onBoardingLayoutState":{"collapse":false},"countryCode":"DE"})", true, "DE", std::nullopt},
        {"with language", R"({"onBoardingLayoutState":{"collapse":true},"languageCode":"de","countryCode":"AT"})", true,
         "AT", "de_AT"},
        {"explicit null locale country stays", R"({"onBoardingLayoutState":{"collapse":false},"languageCode":"fr",
          "countryCode":"BE","localeCountryCode":null})",
         true, std::nullopt, "fr_BE"},
        {"null country is not copied", R"({"onBoardingLayoutState":{"collapse":false},"countryCode":null})", true,
         std::nullopt, std::nullopt},
        {"missing layout state", R"({"countryCode":"DE"})", false, std::nullopt, std::nullopt},
        {"layout state without a boolean", R"({"onBoardingLayoutState":{"collapse":"no"}})", false, std::nullopt,
         std::nullopt},
        {"dark mode of the wrong type", R"({"onBoardingLayoutState":{"collapse":false},"isDarkMode":"yes"})", false,
         std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AppConfigurationState> state =
            AppConfigurationState::fromJson(AppConfigurationState::migrate(json(c.stored)));
        ASSERT_EQ(state.has_value(), c.fits);
        if (!state) {
            continue;
        }
        EXPECT_EQ(state->localeCountryCode, c.localeCountryCode);
        const std::optional<Locale> locale = appLocale(*state);
        EXPECT_EQ(locale ? std::optional<QString>(locale->tag()) : std::nullopt, c.appLocaleTag);
        EXPECT_EQ(state->showPermissionTutorial, std::optional<bool>(true));
    }
}

TEST(AppConfigurationState, WritesEveryKeyAndReadsItBack) {
    AppConfigurationState state;
    state.isDarkMode = false;
    state.languageCode = QStringLiteral("fr");
    state.countryCode = QStringLiteral("CH");
    state.apiUrl = QStringLiteral("http://127.0.0.1:9/api/public");
    const QJsonObject written = state.toJson();
    EXPECT_EQ(written.keys().size(), 7);
    EXPECT_TRUE(written.value("localeCountryCode").isNull());
    EXPECT_EQ(written.value("onBoardingLayoutState").toObject(), json(R"({"collapse":false})"));
    EXPECT_EQ(AppConfigurationState::fromJson(written), state);
    EXPECT_EQ(state.toString(),
              "AppConfigurationState(onBoardingLayoutState: OnBoardingLayoutState(collapse: false), isDarkMode: false, "
              "showPermissionTutorial: true, languageCode: fr, countryCode: CH, localeCountryCode: null, apiUrl: "
              "http://127.0.0.1:9/api/public)");
    state.apiUrl = QStringLiteral("http://dev:hunter2@127.0.0.1:9/api/public");
    EXPECT_FALSE(state.toString().contains("hunter2"));
}

namespace {

// A configuration holder over an in-memory store and a client whose default base URL is a
// closed port, with a fake backend for the override to point at.
class AppConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        clientId = backend.addClient("Ada Client", "ada@example.test", "s3cret-pass");
        token = backend.issueTokens(clientId).accessToken;
        client = std::make_unique<DioClient>(
            DioClientOptions{std::chrono::seconds(20), ConnectivityService::fromFunction([] { return true; })});
        client->hooks().defaultBaseUrlProvider = [] { return QStringLiteral("http://127.0.0.1:9/api/public"); };
        client->hooks().accessTokenProvider = [this]() -> std::optional<QString> { return token; };
        repository = std::make_unique<AuthRepository>(*client, LoggerRepository::instance());
        storage = std::make_shared<InMemoryHydratedStorage>();
        HydratedStorage::setInstance(storage);
    }

    void TearDown() override {
        cubit.reset();
        repository.reset();
        client.reset();
        HydratedStorage::setInstance(nullptr);
    }

    void store(const QJsonObject &value) { await(storage->write(AppConfigurationCubit::kStorageKey, value)); }

    AppConfigurationCubit &build() {
        cubit = std::make_unique<AppConfigurationCubit>(*repository);
        cubit->setPlatformLocaleProvider([] { return Locale("pt", "BR"); });
        return *cubit;
    }

    QJsonObject stored() const { return storage->read(AppConfigurationCubit::kStorageKey).toObject(); }

    FakeBackend backend;
    qint64 clientId = 0;
    QString token;
    std::unique_ptr<DioClient> client;
    std::unique_ptr<AuthRepository> repository;
    std::shared_ptr<InMemoryHydratedStorage> storage;
    std::unique_ptr<AppConfigurationCubit> cubit;
};

}  // namespace

TEST_F(AppConfigurationTest, StoredOverrideReachesTheHttpClientBeforeAnyRequest) {
    QJsonObject value = AppConfigurationState{}.toJson();
    value.insert("apiUrl", backend.baseUrl());
    store(value);
    AppConfigurationCubit &configuration = build();
    EXPECT_EQ(configuration.state().apiUrl, backend.baseUrl());
    EXPECT_EQ(client->baseUrl(), backend.baseUrl());
    await(repository->getClientGeoInfo());
    EXPECT_EQ(backend.countOf("/getClientGeoInfo"), 1);
}

TEST_F(AppConfigurationTest, UpdateApiUrlTrimsStoresAndReturnsToTheDefault) {
    AppConfigurationCubit &configuration = build();
    configuration.updateApiUrl("  " + backend.baseUrl() + "\t");
    EXPECT_EQ(configuration.state().apiUrl, backend.baseUrl());
    EXPECT_EQ(client->baseUrl(), backend.baseUrl());
    EXPECT_TRUE(waitUntil([&] { return stored().value("apiUrl").toString() == backend.baseUrl(); }));

    configuration.updateApiUrl("   ");
    EXPECT_EQ(configuration.state().apiUrl, std::nullopt);
    EXPECT_EQ(client->baseUrl(), "http://127.0.0.1:9/api/public");
    EXPECT_TRUE(waitUntil([&] { return stored().value("apiUrl").isNull(); }));
    configuration.updateApiUrl(backend.baseUrl());
    configuration.updateApiUrl(std::nullopt);
    EXPECT_EQ(client->baseUrl(), "http://127.0.0.1:9/api/public");
}

TEST_F(AppConfigurationTest, UnreadableStoredStateGivesTheDefaults) {
    store(json(R"({"isDarkMode":true})"));
    EXPECT_EQ(build().state(), AppConfigurationState{});
}

TEST_F(AppConfigurationTest, ThemeAndLanguageChoices) {
    AppConfigurationCubit &configuration = build();
    configuration.updateDarkMode(true);
    EXPECT_EQ(configuration.state().isDarkMode, std::optional<bool>(true));
    configuration.updateDarkMode(std::nullopt);  // back to following the system
    EXPECT_EQ(configuration.state().isDarkMode, std::nullopt);

    configuration.bootstrapLanguageFromDevice(Locale("iw", "IL"));  // retired code, stored canonical
    EXPECT_EQ(configuration.state().languageCode, QStringLiteral("he"));
    EXPECT_EQ(configuration.state().localeCountryCode, QStringLiteral("IL"));
    EXPECT_EQ(backend.countOf("/updateClientLanguageCountry"), 0);

    configuration.updateLocale(Locale("fr"));  // language only
    EXPECT_EQ(configuration.state().languageCode, QStringLiteral("fr"));
    EXPECT_EQ(configuration.state().localeCountryCode, std::nullopt);
}

TEST_F(AppConfigurationTest, LocaleChangeIsReportedWithTheClientCountry) {
    AppConfigurationCubit &configuration = build();
    configuration.updateApiUrl(backend.baseUrl());
    configuration.updateLocale(Locale("de", "CH"));
    ASSERT_TRUE(waitUntil([&] { return backend.countOf("/updateClientLanguageCountry") == 1; }));
    const QJsonObject body = backend.requestsTo("/updateClientLanguageCountry").first().jsonObject();
    EXPECT_EQ(body.value("language").toString(), "de");
    EXPECT_TRUE(body.value("country").isNull());  // the client's country is not known yet
}

TEST_F(AppConfigurationTest, SyncUsesTheGeoCountryElseStoredElseDevice) {
    struct Case {
        const char *name;
        QString geoCountry;
        std::optional<QString> storedCountry;
        bool geoFails;
        QString expected;
    };
    const QList<Case> cases = {
        {"geo lookup answers", "SE", QStringLiteral("DE"), false, "SE"},
        {"no geo answer, stored country", "N.A", QStringLiteral("DE"), false, "DE"},
        {"no geo answer, nothing stored: the device's", "N.A", std::nullopt, false, "BR"},
        {"geo lookup fails", "SE", std::nullopt, true, "BR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearLog();
        backend.clearScripts();
        backend.store().clients[clientId].geoCountry = c.geoCountry;
        if (c.geoFails) {
            backend.failWithMessage("/getClientGeoInfo", 500, "geo down");
        }
        QJsonObject value = AppConfigurationState{}.toJson();
        value.insert("apiUrl", backend.baseUrl());
        if (c.storedCountry) {
            value.insert("countryCode", *c.storedCountry);
        }
        store(value);
        AppConfigurationCubit &configuration = build();
        await(configuration.syncClientLocaleInfo());
        EXPECT_EQ(configuration.state().countryCode, c.expected);
        ASSERT_EQ(backend.countOf("/updateClientLanguageCountry"), 1);
        const QJsonObject body = backend.requestsTo("/updateClientLanguageCountry").first().jsonObject();
        EXPECT_EQ(body.value("country").toString(), c.expected);
        EXPECT_EQ(body.value("language").toString(), "pt");  // no stored language: the device's
    }
}

TEST_F(AppConfigurationTest, SyncNeverFailsWhenTheBackendIsDown) {
    AppConfigurationCubit &configuration = build();  // default base URL: a closed port
    await(configuration.syncClientLocaleInfo());
    EXPECT_EQ(configuration.state().countryCode, QStringLiteral("BR"));
}
