#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <memory>
#include <stdexcept>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "core/hydrated_storage.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "engine/debug_print.h"
#include "event_loop.h"
#include "fake_portal.h"
#include "localization/locale_element.h"
#include "main/root_app.h"
#include "platform/appearance/appearance_portal.h"
#include "private_session_bus.h"
#include "router/app_router.h"
#include "router/screen_registry.h"
#include "themes/theme_manager.h"

using testing_support::await;
using testing_support::waitUntil;

namespace {

AuthState signedIn() {
    AuthState state;
    state.isLoggedIn = true;
    state.isEmailVerified = true;
    return state;
}

AppCallData callWithStatus(CallStatus status) {
    AppCallData call;
    call.state = QStringLiteral("incoming");
    call.uuid = QStringLiteral("call-7");
    call.callStatus = status;
    return call;
}

// The root application over test state holders, an in-memory store and a fake portal on
// a private bus.
class RootAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        client = std::make_unique<DioClient>(
            DioClientOptions{std::chrono::seconds(5), ConnectivityService::fromFunction([] { return true; })});
        client->hooks().defaultBaseUrlProvider = [] { return QStringLiteral("http://127.0.0.1:9/api/public"); };
        repository = std::make_unique<AuthRepository>(*client, LoggerRepository::instance());
        storage = std::make_shared<InMemoryHydratedStorage>();
        HydratedStorage::setInstance(storage);
        router.setSignedInQuery([this] { return auth.state().isLoggedIn; });
        ASSERT_TRUE(bus.isRunning());
        service = bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(service.registerObject(AppearancePortal::kPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(AppearancePortal::kService));
        ThemeManager::instance().setPlatformBrightness(Brightness::light);
    }

    void TearDown() override {
        root.reset();
        configuration.reset();
        repository.reset();
        client.reset();
        HydratedStorage::setInstance(nullptr);
        DebugPrint::setSink({});
    }

    void storeConfiguration(const AppConfigurationState &state) {
        await(storage->write(AppConfigurationCubit::kStorageKey, state.toJson()));
    }

    RootApp &build() {
        configuration = std::make_unique<AppConfigurationCubit>(*repository);
        RootAppServices services;
        services.router = &router;
        services.screens = &screens;
        services.appConfiguration = configuration.get();
        services.auth = &auth;
        services.call = &call;
        services.canShowCallScreen = [this](bool value) { call.emit(call.state().withShowCallScreen(value)); };
        services.initRealtime = [this]() -> QCoro::Task<void> { return realtimeStart(); };
        services.syncWindowBackground = [this](std::optional<bool> dark) -> QCoro::Task<void> {
            windowBackgrounds.append(dark);
            return nothing();
        };
        services.appearance = std::make_shared<AppearancePortal>(bus.connect(QStringLiteral("reader")));
        services.deviceLocale = [this] { return deviceLocale; };
        root = std::make_unique<RootApp>(std::move(services));
        firstFrame = std::make_unique<QSignalSpy>(root.get(), &RootApp::firstFrameDone);
        return *root;
    }

    static QCoro::Task<void> nothing() { co_return; }
    QCoro::Task<void> realtimeStart() {
        ++realtimeStarts;
        if (realtimeFails) {
            throw std::runtime_error("no chat host");
        }
        co_return;
    }

    void waitForFirstFrame() {
        ASSERT_TRUE(waitUntil([&] { return firstFrame->count() == 1; }));
    }

    PrivateSessionBus bus;
    QDBusConnection service{QString()};
    FakePortalSettings portal;
    std::unique_ptr<DioClient> client;
    std::unique_ptr<AuthRepository> repository;
    std::shared_ptr<InMemoryHydratedStorage> storage;
    std::unique_ptr<AppConfigurationCubit> configuration;
    Cubit<AuthState> auth{AuthState{}};
    Cubit<CallState> call{CallState{}};
    AppRouter router;
    ScreenRegistry screens;
    Locale deviceLocale{QStringLiteral("de"), QStringLiteral("AT")};
    QList<std::optional<bool>> windowBackgrounds;
    int realtimeStarts = 0;
    bool realtimeFails = false;
    std::unique_ptr<RootApp> root;
    std::unique_ptr<QSignalSpy> firstFrame;
};

}  // namespace

TEST_F(RootAppTest, FirstStartOnADarkDesktopStoresDarkAndTheDeviceLanguage) {
    portal.colorScheme = 1;
    build();
    waitForFirstFrame();
    EXPECT_EQ(configuration->state().isDarkMode, std::optional<bool>(true));
    EXPECT_EQ(ThemeManager::instance().brightness(), Brightness::dark);
    EXPECT_EQ(configuration->state().languageCode, QStringLiteral("de"));
    EXPECT_EQ(configuration->state().localeCountryCode, QStringLiteral("AT"));
    EXPECT_TRUE(waitUntil([&] { return windowBackgrounds.contains(std::optional<bool>(true)); }));
    EXPECT_TRUE(waitUntil([&] {
        return HydratedStorage::instance()->read(AppConfigurationCubit::kStorageKey).toObject().value("isDarkMode") ==
               QJsonValue(true);
    }));
}

TEST_F(RootAppTest, StoredLightChoiceIgnoresADarkDesktop) {
    AppConfigurationState stored;
    stored.isDarkMode = false;
    stored.languageCode = QStringLiteral("fr");
    storeConfiguration(stored);
    portal.colorScheme = 1;
    build();
    waitForFirstFrame();
    EXPECT_EQ(configuration->state().isDarkMode, std::optional<bool>(false));
    EXPECT_EQ(ThemeManager::instance().brightness(), Brightness::light);
    EXPECT_EQ(configuration->state().languageCode, QStringLiteral("fr"));  // kept
    windowBackgrounds.clear();
    QDBusConnection owner = service;
    FakePortalSettings::sendChanged(owner, AppearancePortal::kNamespace, 2);
    testing_support::spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(windowBackgrounds.isEmpty());  // brightness changes are not followed
}

TEST_F(RootAppTest, StartsTheChatConnectionAndSurvivesItsFailure) {
    realtimeFails = true;
    QStringList printed;
    DebugPrint::setSink([&](const QString &line) { printed << line; });
    build();
    EXPECT_EQ(realtimeStarts, 1);
    ASSERT_TRUE(waitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_EQ(printed.first(), "App.initialize: initCentrifuge failed (non-fatal): no chat host");
    EXPECT_NE(root->routerView(), nullptr);
}

TEST_F(RootAppTest, ForegroundDuringALiveCallBringsTheCallScreenBack) {
    auth.emit(signedIn());
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::connected)).withShowCallScreen(false));
    RootApp &app = build();
    router.go("/settings");

    app.handleHidden();
    EXPECT_EQ(call.state().appState, "background");
    app.handleResumed();
    EXPECT_EQ(call.state().appState, "foreground");
    EXPECT_TRUE(call.state().showCallScreen);
    EXPECT_EQ(router.location(), "/call");
    ASSERT_EQ(router.stack().size(), 2);
    EXPECT_EQ(router.stack().first().location, "/chats");

    app.handleResumed();  // already shown: nothing more
    EXPECT_EQ(router.stack().size(), 2);
}

TEST_F(RootAppTest, ForegroundWithoutALiveCallOrSignInStaysPut) {
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::connected)).withShowCallScreen(false));
    RootApp &app = build();
    router.go("/settings");
    app.handleResumed();  // signed out
    EXPECT_EQ(router.location(), "/settings");
    EXPECT_FALSE(call.state().showCallScreen);

    auth.emit(signedIn());
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::ended)));
    app.handleResumed();
    EXPECT_EQ(router.location(), "/settings");

    // While the splash decides, it alone brings a live call forward.
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::ringing)));
    router.go("/");
    app.handleResumed();
    EXPECT_EQ(router.location(), "/");
}

TEST(RootAppLocale, ResolvesAgainstTheSupportedLocales) {
    const QList<Locale> supported = supportedLocales();
    struct Case {
        std::optional<Locale> wanted;
        Locale device;
        QString expected;
    };
    const QList<Case> cases = {
        {Locale("de", "AT"), Locale("en", "US"), "de_AT"}, {std::nullopt, Locale("fr", "FR"), "fr_FR"},
        {Locale("pt", "AO"), Locale("en", "US"), "pt_BR"},  // same language
        {Locale("iw", "IL"), Locale("en", "US"), "he_IL"},  // retired code
        {Locale("xx", "YY"), Locale("de", "DE"), "en_US"},  // unsupported language
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RootApp::resolveLocale(c.wanted, c.device, supported).tag(), c.expected);
    }
}
