/*
 * Gives each auth test a shared setting: SetUp starts the fake backend with one client, builds an
 * HTTP client aimed at it, puts an in-memory persisted-state store in place, captures log lines
 * and shown notifications, and installs the token hooks. SetUp builds no state holders. A test
 * calls start() to load the tokens and build the sign-in, call and voip state holders, and only
 * then uses signIn(), settle() or auth. stop() and TearDown() undo this in reverse order. A
 * subclass can swap the persisted store through useStorage(), or the secure values through
 * secureValues, before start().
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/auth_token_hooks.h"
#include "blocs/auth/auth_token_store.h"
#include "blocs/auth/secure_values.h"
#include "blocs/call/call_cubit.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "blocs/voip/call_session_reset.h"
#include "blocs/voip/voip_cubit.h"
#include "core/hydrated_storage.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "localization/translations.h"
#include "memory_secure_values.h"
#include "utils/assets.h"

// A started fake backend with one client, an HTTP client pointed at it, the persisted
// state in memory and the registry's wiring between the sign-in state, its token store,
// the HTTP client's token hooks and the call state.
class AuthTest : public ::testing::Test {
protected:
    // Credentials of the single client added in SetUp, which signIn() and the tests' login calls
    // use.
    static inline const QString kEmail = QStringLiteral("ada@example.test");
    static inline const QString kPassword = QStringLiteral("s3cret-pass");

    void SetUp() override {
        Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
        FallbackTranslations::preload();  // the fallback texts of failed requests
        ASSERT_TRUE(backend.start());
        clientId = backend.addClient(QStringLiteral("Ada Client"), kEmail, kPassword);
        // The connectivity check reads the fixture's online flag, so a test can go offline by
        // setting it to false.
        http = std::make_unique<DioClient>(
            DioClientOptions{std::chrono::seconds(20), ConnectivityService::fromFunction([this] { return online; })});
        http->hooks().defaultBaseUrlProvider = [this] { return backend.baseUrl(); };
        repository = std::make_unique<AuthRepository>(*http, LoggerRepository::instance());
        useStorage(std::make_shared<InMemoryHydratedStorage>());
        // Every log line is appended to logLines, which logged() searches and some tests scan for
        // leaked tokens.
        LoggerRepository::instance().setSink([this](const QString &line) { logLines << line; });
        // Only showable notifications are recorded, as "type: message", so a test can assert that
        // none reached the user.
        QObject::connect(&notifications, &CubitBase::stateChanged, [this] {
            if (notifications.state().isShowable()) {
                shown << notifications.state().type + QStringLiteral(": ") + notifications.state().message;
            }
        });
        // The lambda dereferences auth only when the hooks call it, so the hooks reach the cubit
        // that start() builds later.
        AuthTokenHooks::install(*http, [this]() -> AuthCubit & { return *auth; });
    }

    void TearDown() override {
        // The hooks are removed before stop() drops the cubit they point into.
        AuthTokenHooks::uninstall(*http);
        stop();
        LoggerRepository::instance().resetSink();
        HydratedStorage::setInstance(nullptr);
        // The repository was built from *http, so it is dropped before the HTTP client.
        repository.reset();
        http.reset();
    }

    // The fixture keeps its own shared pointer, and the same store becomes the global instance the
    // state holders persist into.
    void useStorage(std::shared_ptr<HydratedStorage> store) {
        storage = std::move(store);
        HydratedStorage::setInstance(storage);
    }

    // What start-up does: load the tokens, then build the state holders.
    void start(AuthCubit::Timing timing = {}) {
        // The tokens are loaded before the cubit is built, so its restore sees what the secure
        // store holds.
        tokenStore = std::make_unique<AuthTokenStore>(*secureValues, LoggerRepository::instance());
        testing_support::await(tokenStore->load());
        auth = std::make_unique<AuthCubit>(
            AuthCubit::Services{*repository, LoggerRepository::instance(), notifications, *tokenStore, *secureValues},
            timing);
        calls = std::make_unique<CallCubit>(*repository, LoggerRepository::instance(), [] { return deviceId(); });
        VoipCubit::Services engine;
        engine.callCubit = calls.get();
        voip = std::make_unique<VoipCubit>(engine);
        // The first sign-out hook ends the call and voip state. The second counts sign-in page
        // shows for the tests to check.
        auth->setSignOutHooks(
            {[this] { return endCallStateForSignOut(*voip, *calls); }, [this] { ++signInPagesShown; }});
    }

    // Drops the state holders, as the end of a process does.
    void stop() {
        // auth goes first and tokenStore last, because the cubit was given a reference to the
        // store; voip goes before calls, whose pointer it holds.
        auth.reset();
        voip.reset();
        calls.reset();
        tokenStore.reset();
    }

    // Signs in through the backend and waits until the tokens reached the secure store.
    void signIn() {
        testing_support::await(auth->login(kEmail, kPassword));
        settle();
    }

    // Waits for the token store's queued writes, so later reads of the secure values see them.
    void settle() { testing_support::await(tokenStore->idle()); }

    std::optional<AuthTokenStore::Tokens> storedTokens() {
        // A fresh store over the same secure values reads back what was persisted, not the cubit's
        // in-memory tokens.
        AuthTokenStore reader(*secureValues, LoggerRepository::instance());
        testing_support::await(reader.load());
        return reader.loaded();
    }

    bool logged(const QString &fragment) const {
        for (const QString &line : logLines) {
            if (line.contains(fragment)) {
                return true;
            }
        }
        return false;
    }

    // The fixed device id that the call tests expect in the accept request.
    static QCoro::Task<QString> deviceId() { co_return QStringLiteral("device-under-test"); }

    FakeBackend backend;
    qint64 clientId = 0;
    bool online = true;
    std::unique_ptr<DioClient> http;
    std::unique_ptr<AuthRepository> repository;
    std::shared_ptr<HydratedStorage> storage;
    MemorySecureValues secure;
    // Points at the in-memory secure values unless a subclass repoints it before start().
    SecureValues *secureValues = &secure;
    UiNotificationCubit notifications;
    std::unique_ptr<AuthTokenStore> tokenStore;
    std::unique_ptr<AuthCubit> auth;
    std::unique_ptr<CallCubit> calls;
    std::unique_ptr<VoipCubit> voip;
    // Incremented by the second sign-out hook installed in start().
    int signInPagesShown = 0;
    QStringList logLines;
    QStringList shown;
};
