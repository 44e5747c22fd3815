/*
 * Declares SignInTest, the gtest base fixture for the sign-in page tests. SetUp starts the fake
 * backend and adds the `kEmail` client, then builds the HTTP client, repository, storage, token
 * store and AuthCubit, installs the token hooks and registers one page factory per sign-in route.
 * Pages exist only after `open` first creates the RouterView and navigates to them. Helpers then
 * let a test reach the current page, the route stack, the log lines and the shown notices.
 * TearDown destroys the view first and then the sign-in objects.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QLineEdit>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <stdexcept>

#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/auth_token_hooks.h"
#include "blocs/auth/auth_token_store.h"
#include "blocs/auth/secure_values.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "core/hydrated_storage.h"
#include "data/api/auth_repository.h"
#include "data/api/connectivity_service.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "localization/translations.h"
#include "memory_secure_values.h"
#include "router/app_router.h"
#include "router/router_view.h"
#include "router/screen_registry.h"
#include "screens/auth/email_verification_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/registration_screen.h"
#include "screens/auth/reset_password_screen.h"
#include "screens/auth/sign_in_services.h"
#include "ui/common/app_form_field.h"
#include "ui/common/conditional_loader.h"
#include "utils/assets.h"

// The sign-in pages inside a real router view against the fake backend: one client,
// the sign-in state wired as the registry wires it, the pages registered with the
// fixture's services, and a window of 1280 x 800.
class SignInTest : public ::testing::Test {
protected:
    // Address of the client added in SetUp; `client()` looks that client up by it.
    static inline const QString kEmail = QStringLiteral("ada@example.test");
    static inline const QString kPassword = QStringLiteral("s3cret pass ");  // spaces are part of it

    void SetUp() override {
        Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
        FallbackTranslations::preload();
        // A fatal failure here ends SetUp, so the test body does not run against a backend that
        // never started.
        ASSERT_TRUE(backend.start());
        clientId = backend.addClient(QStringLiteral("Ada Client"), kEmail, kPassword);
        http = std::make_unique<DioClient>(DioClientOptions{std::chrono::seconds(20), connectivity});
        // The base URL is read from the running backend through this lambda.
        http->hooks().defaultBaseUrlProvider = [this] { return backend.baseUrl(); };
        connectivity = std::make_shared<TestConnectivity>(*this);
        repository = std::make_unique<AuthRepository>(*http, LoggerRepository::instance());
        storage = std::make_shared<InMemoryHydratedStorage>();
        // Installed as the process-wide storage; TearDown sets the instance back to null, so it
        // does not outlive the test.
        HydratedStorage::setInstance(storage);
        // Collects every log line for `logged`; TearDown restores the default sink.
        LoggerRepository::instance().setSink([this](const QString &line) { logLines << line; });
        // Records each showable notification as "type: message", e.g. "success: " followed by the
        // translated text, which is the form the tests look for.
        QObject::connect(&notifications, &CubitBase::stateChanged, [this] {
            if (notifications.state().isShowable()) {
                shown << notifications.state().type + QStringLiteral(": ") + notifications.state().message;
            }
        });
        tokenStore = std::make_unique<AuthTokenStore>(secure, LoggerRepository::instance());
        // Awaited to completion, so the stored tokens are loaded before the cubit that uses the
        // store is built.
        testing_support::await(tokenStore->load());
        auth = std::make_unique<AuthCubit>(
            AuthCubit::Services{*repository, LoggerRepository::instance(), notifications, *tokenStore, secure});
        // The hooks get a getter instead of a reference, so they reach whatever `auth` holds when
        // they run.
        AuthTokenHooks::install(*http, [this]() -> AuthCubit & { return *auth; });
        // Reports signed out while `auth` is null.
        router.setSignedInQuery([this] { return auth && auth->state().isLoggedIn; });
        registerPages();
    }

    // The view goes first because the pages were given raw pointers to fixture members through
    // `services()`. Flushing DeferredDelete then destroys objects queued with deleteLater before
    // the hooks are removed and the cubit and HTTP client are destroyed.
    void TearDown() override {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AuthTokenHooks::uninstall(*http);
        auth.reset();
        tokenStore.reset();
        LoggerRepository::instance().resetSink();
        HydratedStorage::setInstance(nullptr);
        repository.reset();
        http.reset();
    }

    // Built anew for every page; all pointers refer to fixture members and stay valid only while
    // the fixture lives.
    SignInServices services() {
        SignInServices s;
        s.auth = auth.get();
        s.notifications = &notifications;
        s.secureStore = &secure;
        s.connectivity = connectivity.get();
        s.backendBaseUrl = [this] { return http->baseUrl(); };
        s.logger = &LoggerRepository::instance();
        s.router = &router;
        return s;
    }

    void registerPages() {
        // Every factory captures `this`, so a page can be created only during the test. The login
        // page also gets its auto-login flag from the route's extra and a 30 ms timing.
        screens.registerScreen(RoutePaths::login, [this](const RouteState &route) -> QWidget * {
            return new LoginScreen(autoLoginFromExtra(route.extra), services(), route.pageKey,
                                   LoginScreen::Timing{std::chrono::milliseconds(30)});
        });
        screens.registerScreen(RoutePaths::registration, [this](const RouteState &route) -> QWidget * {
            return new RegistrationScreen(services(), route.pageKey);
        });
        screens.registerScreen(RoutePaths::resetPassword, [this](const RouteState &route) -> QWidget * {
            return new ResetPasswordScreen(services(), route.pageKey);
        });
        screens.registerScreen(RoutePaths::emailVerification, [this](const RouteState &route) -> QWidget * {
            return new EmailVerificationScreen(services(), route.pageKey);
        });
    }

    // Shows the router's view and goes to `location`.
    void open(const QString &location, const QVariant &extra = {}) {
        // The view is created and activated on the first `open` only; later calls just navigate.
        if (!view) {
            view = std::make_unique<RouterView>(router, screens, &notifications);
            view->resize(1280, 800);
            view->show();
            view->activateWindow();  // focus moves only inside the active window
            testing_support::waitUntil([&] { return view->isActiveWindow(); });
        }
        router.go(location, extra);
        // 20 ms lets the view build the new page before the caller looks for it.
        testing_support::spin(std::chrono::milliseconds(20));
    }

    template <typename Page>
    Page *page() const {
        // Null before the first `open` or when the current page is of another type.
        return view ? dynamic_cast<Page *>(view->currentPage()) : nullptr;
    }

    QStringList paths() const {
        QStringList out;
        for (const RouteState &state : router.stack()) {
            out << state.location;
        }
        return out;
    }

    // Sets the text directly, without key events.
    static void type(AppFormField *field, const QString &text) { field->lineEdit()->setText(text); }

    // True once the router reports `location` within waitUntil's time limit.
    bool waitForLocation(const QString &location) {
        return testing_support::waitUntil([&] { return router.location() == location; });
    }

    bool logged(const QString &fragment) const {
        for (const QString &line : logLines) {
            if (line.contains(fragment)) {
                return true;
            }
        }
        return false;
    }

    // Dereferences without a check: the `kEmail` client must exist, which SetUp ensures.
    FakeClient &client() { return *backend.store().clientByEmail(kEmail); }

    // The machine as the test sets it: `online` for any network at all; with
    // `loopbackOnly`, the machine has no link but its loopback interface, which reaches a
    // service on this machine.
    class TestConnectivity final : public ConnectivityService {
    public:
        // Keeps a reference to the fixture and reads `online` and `loopbackOnly` at every call, so
        // a test may change them at any time.
        explicit TestConnectivity(const SignInTest &test) : test_(test) {}
        // A local network counts only when the machine is online and not limited to loopback; for
        // example, online with loopbackOnly set gives false.
        QCoro::Task<bool> hasLocalNetwork() override { co_return test_.online && !test_.loopbackOnly; }
        QCoro::Task<bool> mayReach(const QString &baseUrl) override {
            if (test_.loopbackOnly) {
                co_return QHostAddress(QUrl(baseUrl).host()).isLoopback();
            }
            // Without loopbackOnly, any URL is reachable exactly when `online` is set.
            co_return test_.online;
        }

    private:
        const SignInTest &test_;
    };

    FakeBackend backend;
    qint64 clientId = 0;
    bool online = true;
    bool loopbackOnly = false;
    std::shared_ptr<ConnectivityService> connectivity;
    std::unique_ptr<DioClient> http;
    std::unique_ptr<AuthRepository> repository;
    std::shared_ptr<HydratedStorage> storage;
    // One in-memory secure store shared by the token store, the cubit and the pages; tests set its
    // flags and read its values.
    MemorySecureValues secure;
    UiNotificationCubit notifications;
    std::unique_ptr<AuthTokenStore> tokenStore;
    std::unique_ptr<AuthCubit> auth;
    AppRouter router;
    ScreenRegistry screens;
    std::unique_ptr<RouterView> view;
    QStringList logLines;
    // Entries in "type: message" form, filled by the notification handler connected in SetUp.
    QStringList shown;
};
