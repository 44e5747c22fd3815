/*
 * Builds each settings test's world in SetUp and takes it apart in TearDown in roughly reverse
 * order: the backend, HTTP client, repository, token store and cubits are created in dependency
 * order, and global singletons (environment, hydrated storage, logger sink, localization) are
 * pointed at test instances and reset afterwards. services() hands the screens raw pointers into
 * this fixture, so every screen must be gone before those members are. The helpers navigate, find
 * dialogs and children, and press keys or click, then spin the event loop briefly so queued work
 * settles. Meanwhile the logger and the notification cubit feed logLines and shown for the
 * assertions.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/auth_token_hooks.h"
#include "blocs/auth/auth_token_store.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "core/hydrated_storage.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "localization/locales_store.h"
#include "localization/localizations.h"
#include "localization/translations.h"
#include "memory_secure_values.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "router/router_view.h"
#include "router/screen_registry.h"
#include "screens/developer_options/developer_options_screen.h"
#include "screens/settings/settings_screen.h"
#include "ui/profile_photo/profile_picture_flow.h"
#include "utils/assets.h"
#include "utils/dot_env.h"

// The settings pages inside a real router view against the fake backend: one client
// (signed in by signIn()), the sign-in and app-configuration state wired as the registry
// wires them, and a window of 1100 x 800. "/login" is a placeholder page.
class SettingsTest : public ::testing::Test {
protected:
    static inline const QString kEmail = QStringLiteral("ada@example.test");
    static inline const QString kPassword = QStringLiteral("pass word 1");

    void SetUp() override {
        FallbackTranslations::preload();
        ASSERT_TRUE(backend.start());
        clientId = backend.addClient(QStringLiteral("Ada Lovelace"), kEmail, kPassword);
        // API_URL points at the fake backend and is set before the HTTP client and repository are
        // built.
        DotEnv::instance().loadFromText("API_URL=" + backend.baseUrl().toUtf8() + "\n");
        DioClientOptions options;
        options.timeout = std::chrono::seconds(20);
        http = std::make_unique<DioClient>(options);
        repository = std::make_unique<AuthRepository>(*http, LoggerRepository::instance());
        storage = std::make_shared<InMemoryHydratedStorage>();
        HydratedStorage::setInstance(storage);
        LoggerRepository::instance().setSink([this](const QString &line) { logLines << line; });
        // Only showable states are recorded, each as "type: message", e.g. "success: Logged out
        // successfully".
        QObject::connect(&notifications, &CubitBase::stateChanged, [this] {
            if (notifications.state().isShowable()) {
                shown << notifications.state().type + QStringLiteral(": ") + notifications.state().message;
            }
        });
        tokenStore = std::make_unique<AuthTokenStore>(secure, LoggerRepository::instance());
        testing_support::await(tokenStore->load());
        auth = std::make_unique<AuthCubit>(
            AuthCubit::Services{*repository, LoggerRepository::instance(), notifications, *tokenStore, secure});
        // A sign-out sends the router to the login placeholder page.
        auth->setSignOutHooks({{}, [this] { router.go(RoutePaths::login); }});
        // The hooks take a getter rather than the cubit, so the current auth object is looked up
        // each time it is needed.
        AuthTokenHooks::install(*http, [this]() -> AuthCubit & { return *auth; });
        configuration = std::make_unique<AppConfigurationCubit>(*repository);
        // The null check keeps the query from touching auth once TearDown has reset it.
        router.setSignedInQuery([this] { return auth && auth->state().isLoggedIn; });
        screens.registerScreen(RoutePaths::login, [](const RouteState &) -> QWidget * {
            auto *page = new QWidget();
            page->setObjectName(QStringLiteral("loginPlaceholder"));
            return page;
        });
        screens.registerScreen(RoutePaths::chats, [](const RouteState &) -> QWidget * { return new QWidget(); });
        screens.registerScreen(RoutePaths::settings, [this](const RouteState &route) -> QWidget * {
            // The route's extra map may set fullPage to false for the compact form; without it the
            // full page is built.
            const bool fullPage = route.extra.toMap().value(QStringLiteral("fullPage"), true).toBool();
            return new SettingsScreen(fullPage, services());
        });
        screens.registerScreen(RoutePaths::developerOptions, [this](const RouteState &) -> QWidget * {
            return new DeveloperOptionsScreen(services());
        });
    }

    void TearDown() override {
        // Dialogs are closed, and their closing is given time to run, before the view is
        // destroyed.
        for (QDialog *dialog : GlobalNavigator::instance().openDialogs()) {
            GlobalNavigator::closeDialog(dialog);
        }
        testing_support::spin(std::chrono::milliseconds(10));
        view.reset();
        // Widgets queued with deleteLater are destroyed now, while the cubits and client they
        // point at still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The hooks come off the client before the cubit they resolve and the client itself are
        // reset.
        AuthTokenHooks::uninstall(*http);
        configuration.reset();
        auth.reset();
        tokenStore.reset();
        LoggerRepository::instance().resetSink();
        Localizations::instance().resetForTesting();
        LocalesStore::instance().resetForTesting();
        // The global storage, locale tables and logger sink are reset so the next test starts
        // without this test's state.
        HydratedStorage::setInstance(nullptr);
        repository.reset();
        http.reset();
        DotEnv::instance().reset();
    }

    SettingsServices services() {
        SettingsServices s;
        s.auth = auth.get();
        s.appConfiguration = configuration.get();
        s.notifications = &notifications;
        s.logger = &LoggerRepository::instance();
        s.router = &router;
        s.secureStore = &secure;
        // Read at call time, so a test may change accessCode after the screen was built.
        s.developerAccessCode = [this] { return accessCode; };
        s.pickProfileImage = [this](QPointer<QWidget>) -> QCoro::Task<std::optional<QByteArray>> {
            std::optional<QByteArray> picked = pickedImage;  // co_return of a member would move it
            co_return picked;
        };
        // The real picker opens the application's file dialog and crop page; the notifications are
        // held by a QPointer, which reads null once the cubit is destroyed.
        if (realFilePicker) {
            QPointer<UiNotificationCubit> shownTo(&notifications);
            s.pickProfileImage = [shownTo](QPointer<QWidget> context) {
                return pickCropProfileImage(context, LoggerRepository::instance(), shownTo);
            };
        }
        return s;
    }

    // Signs in as the sign-in page does with "remember me" on.
    void signIn() {
        testing_support::await(auth->login(kEmail, kPassword));
        // The sign-out checks read these keys afterwards: the password is dropped and the e-mail
        // is kept.
        secure.values.insert(QStringLiteral("remember_me"), QStringLiteral("true"));
        secure.values.insert(QStringLiteral("saved_email"), kEmail);
        secure.values.insert(QStringLiteral("saved_password"), kPassword);
    }

    void open(const QString &location) {
        // The view is built and shown once per test; waiting until it is the active window lets
        // dialogs and key presses land as they would for a user.
        if (!view) {
            view = std::make_unique<RouterView>(router, screens, &notifications);
            view->resize(1100, 800);
            view->show();
            view->activateWindow();
            testing_support::waitUntil([&] { return view->isActiveWindow(); });
        }
        router.go(location);
        // A short spin lets the route change build its page before callers look it up.
        testing_support::spin(std::chrono::milliseconds(20));
    }

    template <typename Page>
    Page *page() const {
        // Null when there is no view yet or the current page is of another type.
        return view ? dynamic_cast<Page *>(view->currentPage()) : nullptr;
    }

    // The top dialog of the global navigator once it has the name.
    QDialog *waitForDialog(const QString &name) {
        QDialog *found = nullptr;
        testing_support::waitUntil([&] {
            const QList<QDialog *> open = GlobalNavigator::instance().openDialogs();
            // Only the topmost dialog counts, so a dialog covered by another is not returned; if
            // the wait times out the result is null.
            found = !open.isEmpty() && open.last()->objectName() == name ? open.last() : nullptr;
            return found != nullptr;
        });
        return found;
    }

    // Presses Escape where a user's key lands: on the widget with the keyboard focus, or
    // the active window when none has it; either must be `dialog`'s.
    static void pressEscapeIn(QDialog *dialog) {
        ASSERT_NE(dialog, nullptr);
        // focusWidget() and activeWindow() both follow the active window, so the dialog must be
        // active before the key's target is chosen.
        ASSERT_TRUE(testing_support::waitUntil([&] { return QApplication::activeWindow() == dialog; }));
        QWidget *target = QApplication::focusWidget();
        if (target == nullptr) {
            target = QApplication::activeWindow();
        }
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->window(), dialog) << "the keyboard is outside the dialog";
        QTest::keyClick(target, Qt::Key_Escape);
        testing_support::spin(std::chrono::milliseconds(20));
    }

    bool dialogOpen(const QString &name) const {
        for (QDialog *dialog : GlobalNavigator::instance().openDialogs()) {
            if (dialog->objectName() == name) {
                return true;
            }
        }
        return false;
    }

    template <typename T = QAbstractButton>
    static T *child(QObject *parent, const QString &name) {
        return parent != nullptr ? parent->findChild<T *>(name) : nullptr;
    }

    // Clicks the row or button `name` inside `parent`.
    static void click(QWidget *parent, const QString &name) {
        QWidget *target = parent != nullptr ? parent->findChild<QWidget *>(name) : nullptr;
        ASSERT_NE(target, nullptr) << name.toStdString();
        // Buttons are clicked normally; other widgets such as rows get their clicked meta-method
        // invoked by name.
        if (auto *button = qobject_cast<QAbstractButton *>(target)) {
            button->click();
        } else {
            QMetaObject::invokeMethod(target, "clicked");
        }
        testing_support::spin(std::chrono::milliseconds(10));
    }

    bool logged(const QString &fragment) const {
        for (const QString &line : logLines) {
            if (line.contains(fragment)) {
                return true;
            }
        }
        return false;
    }

    FakeBackend backend;
    // Id the fake backend gave the client added in SetUp.
    qint64 clientId = 0;
    std::unique_ptr<DioClient> http;
    std::unique_ptr<AuthRepository> repository;
    std::shared_ptr<HydratedStorage> storage;
    MemorySecureValues secure;
    UiNotificationCubit notifications;
    std::unique_ptr<AuthTokenStore> tokenStore;
    std::unique_ptr<AuthCubit> auth;
    std::unique_ptr<AppConfigurationCubit> configuration;
    AppRouter router;
    ScreenRegistry screens;
    std::unique_ptr<RouterView> view;
    // The code the developer gate accepts unless a test replaces it.
    QString accessCode = QStringLiteral("205913");
    // What the stub picker returns; left empty, it returns no bytes, as a cancelled pick does.
    std::optional<QByteArray> pickedImage;
    bool realFilePicker = false;  // the application's file dialog and crop page instead
    QStringList logLines;
    // Notifications shown during the test, in the form recorded in SetUp.
    QStringList shown;
};
