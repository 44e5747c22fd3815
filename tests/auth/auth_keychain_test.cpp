// The session across a restart with the real Secret Service and the real persisted-state
// store: the tokens live in the keychain only. Run through scripts/with-secret-service.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "auth_fixture.h"
#include "blocs/auth/secure_kv_values.h"
#include "data/secure/mac_keychain_mode.h"
#include "data/storage/isar_hydrated_storage.h"
#include "engine/host_messenger.h"
#include "globals/vars.h"
#include "keychain_test_support.h"
#include "main/bootstrap.h"
#include "secret_service_keychain.h"

namespace {

using testing_support::await;

class KeychainSessionTest : public AuthTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORA_TEST_KEYRING_PASSWORD"))
            << "run through scripts/with-secret-service";
        AuthTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
    }

    void TearDown() override {
        AuthTest::TearDown();
        IsarHydratedStorage::forgetBuiltInstance();
    }

    // One run of the application: its own keychain connection and its own opening of the
    // persisted-state folder.
    void startRun() {
        keychain_ = std::make_unique<SecureKvStorage>(
            harness_.engine().messenger(), KeychainOptions{service_, QStringLiteral("unlocked"), false, true});
        values_ = std::make_unique<SecureKvValues>(*keychain_);
        secureValues = values_.get();
        useStorage(IsarHydratedStorage::openWithRecovery(false, folder_.path()));
        start();
    }

    // The end of a run: every queued write reaches the disk before the store closes.
    void endRun() {
        settle();
        stop();
        HydratedStorage::setInstance(nullptr);
        storage.reset();
        values_.reset();
        keychain_.reset();
        secureValues = &secure;
    }

    QByteArray persistedBytes() const {
        QByteArray all;
        QDirIterator files(folder_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                all += file.readAll();
            }
        }
        return all;
    }

    std::optional<QByteArray> keychainItem() const {
        const auto found = SecretServiceKeychain::read({service_, AuthTokenStore::kKey});
        EXPECT_TRUE(found.ok());
        return found.ok() ? found.value() : std::nullopt;
    }

    KeychainHarness harness_;
    QTemporaryDir folder_;
    QString service_ = QStringLiteral("velmora.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<SecureKvStorage> keychain_;
    std::unique_ptr<SecureKvValues> values_;
};

TEST_F(KeychainSessionTest, RestartRestoresTheSessionWithTokensFromTheKeychainOnly) {
    startRun();
    signIn();
    const QString access = *auth->state().accessToken;
    const QString refresh = *auth->state().refreshToken;
    endRun();

    const QByteArray onDisk = persistedBytes();
    EXPECT_TRUE(onDisk.contains("isLoggedIn"));
    EXPECT_FALSE(onDisk.contains(access.toUtf8()));
    EXPECT_FALSE(onDisk.contains(refresh.toUtf8()));
    const std::optional<QByteArray> item = keychainItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->contains(access.toUtf8()));

    startRun();
    EXPECT_TRUE(auth->state().isLoggedIn);
    EXPECT_EQ(auth->state().accessToken, access);
    EXPECT_EQ(auth->state().refreshToken, refresh);
    EXPECT_EQ(auth->state().clientName, QStringLiteral("Ada Client"));
    backend.clearLog();
    ASSERT_TRUE(await(auth->getClient()));
    EXPECT_EQ(backend.requests().first().bearerToken(), access);

    await(auth->logout(false));
    endRun();
    EXPECT_FALSE(keychainItem());

    startRun();
    EXPECT_FALSE(auth->state().isLoggedIn);
    EXPECT_EQ(auth->state().isEmailVerified, true);  // kept through sign-out
}

// The registry's own wiring: start-up loads the tokens in its first tier, the token
// hooks installed by Vars::init reach the registry's sign-in state, and a refresh
// rotates what the keychain keeps and what the next request carries.
TEST_F(KeychainSessionTest, RegistryWiresTheHooksTheStoreAndTheBootstrap) {
    MacKeychainMode::resetForTesting();
    engine::setHostMessenger(harness_.engine().messenger());
    useStorage(std::make_shared<InMemoryHydratedStorage>());
    AuthTokenHooks::uninstall(DioClient::instance());
    DioClient::instance().hooks().defaultBaseUrlProvider = [this] { return backend.baseUrl(); };
    await(MacKeychainMode::detect());  // part of start-up before the first secure store is built
    await(bootstrapVelmora(BootstrapPlan::standard()));

    AuthCubit &cubit = Vars::authCubit();
    await(cubit.login(kEmail, kPassword));
    const QString first = *cubit.state().accessToken;
    backend.expireAccessTokens();
    ASSERT_TRUE(await(cubit.getClient()));
    const QString rotated = *cubit.state().accessToken;
    EXPECT_NE(rotated, first);
    await(Vars::authTokenStore().idle());
    const auto item =
        SecretServiceKeychain::read({QStringLiteral("flutter_secure_storage_service"), AuthTokenStore::kKey});
    ASSERT_TRUE(item.ok() && item.value());
    EXPECT_TRUE(item.value()->contains(rotated.toUtf8()));

    backend.clearLog();
    await(Vars::authRepository().getPushMessageTokens());
    EXPECT_EQ(backend.requests().first().bearerToken(), rotated);

    await(cubit.logout(false));
    await(Vars::authTokenStore().idle());
    EXPECT_FALSE(cubit.state().isLoggedIn);
    EXPECT_FALSE(Vars::callCubit().state().ongoingCall);
    const auto gone =
        SecretServiceKeychain::contains({QStringLiteral("flutter_secure_storage_service"), AuthTokenStore::kKey});
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone.value());
    engine::setHostMessenger(nullptr);
    DioClient::instance().hooks().defaultBaseUrlProvider = {};
}

}  // namespace
