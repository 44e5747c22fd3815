/*
 * Runs the secure store stack against a real Secret Service, started by the wrapper script,
 * through the keychain plugin in KeychainHarness. SecureStoreTest installs the harness engine as
 * the host messenger, so SecureKvStorage, MacKeychainMode and DeviceInfoService reach the plugin
 * as the application does. MacKeychainMode is reset before and after each test because its probe
 * result is process-wide. The probe tests instead use ScriptedKeychain, a handler of the test's
 * own on a bare engine, injected through setProbeStoreForTesting. That handler can answer, refuse
 * writes or never answer.
 */
#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <vector>

#include "data/secure/device_info_service.h"
#include "data/secure/mac_keychain_mode.h"
#include "data/secure/secure_kv_storage.h"
#include "engine/debug_print.h"
#include "engine/host_messenger.h"
#include "engine/plugin_registry.h"
#include "keychain_test_support.h"
#include "secret_service_keychain.h"

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Same field layout as the options MacKeychainMode::macOptions() returns below, with only the
// service name varying.
KeychainOptions optionsFor(const QString &service) {
    return {service, QStringLiteral("unlocked"), false, true};
}

// A random suffix gives each store its own service, so item counts and stored ids are never
// affected by other tests or earlier runs.
QString freshService() {
    return QStringLiteral("velmora.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Lines of the throttled debug outlet, captured for one test.
class DebugLines {
public:
    // The sink is process-wide and captures `this`, so only one DebugLines may exist at a time,
    // and it must not be copied or moved while installed.
    DebugLines() {
        DebugPrint::setSink([this](const QString &line) { lines_ << line; });
    }
    ~DebugLines() { DebugPrint::setSink({}); }
    const QStringList &lines() const { return lines_; }

private:
    QStringList lines_;
};

class SecureStoreTest : public ::testing::Test {
protected:
    // Without the keyring password variable, the tests would run against whatever keyring the
    // session happens to have.
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORA_TEST_KEYRING_PASSWORD"))
            << "run through scripts/with-secret-service";
        MacKeychainMode::resetForTesting();
        engine::setHostMessenger(harness_.engine().messenger());
    }
    void TearDown() override {
        MacKeychainMode::resetForTesting();
        engine::setHostMessenger(nullptr);
    }
    // Shared ownership, because DeviceInfoService is constructed from this pointer and several
    // services over one store appear in a test.
    std::shared_ptr<SecureKvStorage> store(const QString &service) {
        return std::make_shared<SecureKvStorage>(harness_.engine().messenger(), optionsFor(service));
    }

    KeychainHarness harness_;
};

TEST_F(SecureStoreTest, ReadWriteDeleteThroughThePlugin) {
    const QString service = freshService();
    auto kv = store(service);
    // A key that was never written reads as nullopt, not as an error.
    EXPECT_EQ(await(kv->read(QStringLiteral("saved_email"))), std::nullopt);
    await(kv->write(QStringLiteral("saved_email"), QStringLiteral("client@example.com")));
    await(kv->write(QStringLiteral("remember_me"), QStringLiteral("true")));
    EXPECT_EQ(await(kv->read(QStringLiteral("saved_email"))), QStringLiteral("client@example.com"));

    // One Secret Service item per key, under the store's service.
    const auto items = SecretServiceKeychain::readAll({service, std::nullopt});
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items.value().size(), 2);

    // Removing an absent key a second time must not throw.
    await(kv->remove(QStringLiteral("saved_email")));
    await(kv->remove(QStringLiteral("saved_email")));
    EXPECT_EQ(await(kv->read(QStringLiteral("saved_email"))), std::nullopt);
    EXPECT_EQ(await(kv->read(QStringLiteral("remember_me"))), QStringLiteral("true"));
}

TEST_F(SecureStoreTest, ProbeFindsTheKeychainAndLeavesNoItem) {
    DebugLines debug;
    // Before any probe, the options report the legacy keychain.
    EXPECT_FALSE(MacKeychainMode::macOptions().useDataProtectionKeychain);
    await(MacKeychainMode::detect());
    EXPECT_TRUE(MacKeychainMode::probed());
    EXPECT_TRUE(MacKeychainMode::usesDataProtectionKeychain());
    const KeychainOptions options = MacKeychainMode::macOptions();
    // After a successful probe, the options name flutter_secure_storage_service; the expected
    // value spells out every field.
    EXPECT_EQ(options, (KeychainOptions{QStringLiteral("flutter_secure_storage_service"), QStringLiteral("unlocked"),
                                        false, true}));
    EXPECT_TRUE(waitUntil([&] { return !debug.lines().isEmpty(); }));
    EXPECT_EQ(debug.lines(), QStringList{QStringLiteral("[MacKeychainMode] Data Protection Keychain available: true")});
    // The probe must remove its own item: contains() succeeds and reports false for the probe key.
    const auto probe = SecretServiceKeychain::contains(
        {QStringLiteral("flutter_secure_storage_service"), QStringLiteral("__velmora_dpk_probe__")});
    ASSERT_TRUE(probe.ok());
    EXPECT_FALSE(probe.value());
}

TEST_F(SecureStoreTest, DeviceIdIsSingleFlightAndSurvivesRestart) {
    auto kv = store(freshService());
    std::vector<QString> ids;
    {
        DeviceInfoService service(kv);
        // The five calls start before any of them completes; the tasks stay in `calls` until the
        // block ends, so no coroutine frame is destroyed early.
        std::vector<QCoro::Task<void>> calls;
        for (int i = 0; i < 5; ++i) {
            // The coroutine lambda captures nothing and takes pointers as parameters, which are
            // copied into its frame; a capture would dangle once the temporary closure was
            // destroyed.
            auto one = [](DeviceInfoService *s, std::vector<QString> *out) -> QCoro::Task<void> {
                QCoro::Task<QString> id = s->getDeviceId();
                out->push_back(co_await std::move(id));
            };
            calls.push_back(one(&service, &ids));
        }
        ASSERT_TRUE(waitUntil([&] { return ids.size() == 5; }, 60s));
        // A sixth call, made after the first five completed, returns the remembered id.
        EXPECT_EQ(await(service.getDeviceId()), ids.front());  // remembered
    }
    for (const QString &id : ids) {
        EXPECT_EQ(id, ids.front());
    }
    const QUuid uuid(ids.front());
    // 36 characters is the hyphenated form 8-4-4-4-12 without braces, and the version must be
    // random (version 4).
    EXPECT_EQ(ids.front().size(), 36);
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(await(kv->read(QStringLiteral("velmora_device_uuid"))), ids.front());

    // A new process (a new service) finds the stored id.
    EXPECT_EQ(await(DeviceInfoService(kv).getDeviceId()), ids.front());

    // An empty stored id, or none at all, gives a new one that is stored.
    await(kv->write(QStringLiteral("velmora_device_uuid"), QString()));
    // An empty stored string is treated like no id at all: a new id replaces it and is written
    // back.
    const QString replaced = await(DeviceInfoService(kv).getDeviceId());
    EXPECT_NE(replaced, ids.front());
    EXPECT_EQ(replaced.size(), 36);
    EXPECT_EQ(await(kv->read(QStringLiteral("velmora_device_uuid"))), replaced);
    await(kv->remove(QStringLiteral("velmora_device_uuid")));
    const QString renewed = await(DeviceInfoService(kv).getDeviceId());
    EXPECT_NE(renewed, replaced);
    EXPECT_EQ(await(kv->read(QStringLiteral("velmora_device_uuid"))), renewed);
}

// A device id left in the keychain with NUL bytes (a fixed-size buffer's padding) or other
// debris: the id itself is kept and stored clean; without an id in it, a new one replaces it.
TEST_F(SecureStoreTest, AStoredDeviceIdWithNulBytesIsCleanedOrReplacedBeforeAnyoneSeesIt) {
    // A 36-character id; the 64-byte case pads it with 64 − 36 = 28 NULs.
    const QString id = QStringLiteral("3f2b8c4e-9d1a-4e6b-8a7c-0123456789ab");
    const QChar nul(u'\0');
    struct Case {
        const char *name;
        QString stored;
        bool keepsId;
    };
    // The id is kept only when it comes first, after trimmed white space, and is followed by a NUL
    // or by nothing. Leading NULs or a non-id mean a fresh one is generated.
    const Case cases[] = {
        {"padded to a 64-byte buffer", id + QString(28, nul), true},
        {"a buffer not cleared behind the id", id + nul + QStringLiteral("stale-bytes"), true},
        {"white space around it", QStringLiteral(" ") + id + QStringLiteral("\n"), true},
        {"nothing but NULs", QString(16, nul), false},
        {"NULs before the id", QString(2, nul) + id, false},
        {"no id at all", QStringLiteral("not-a-device-id"), false},
    };
    for (const Case &c : cases) {
        // A fresh service per case, so no case reads another's id.
        auto kv = store(freshService());
        await(kv->write(QStringLiteral("velmora_device_uuid"), c.stored));
        const QString got = await(DeviceInfoService(kv).getDeviceId());
        EXPECT_FALSE(got.contains(nul)) << c.name;
        EXPECT_EQ(got.size(), 36) << c.name;
        EXPECT_FALSE(QUuid::fromString(got).isNull()) << c.name;
        // Replaced ids are random, so those cases only check that the result is a well-formed,
        // NUL-free uuid.
        if (c.keepsId) {
            EXPECT_EQ(got, id) << c.name;
        }
        // Whatever getDeviceId returns must also be what the keychain now holds, whether cleaned
        // or new.
        EXPECT_EQ(await(kv->read(QStringLiteral("velmora_device_uuid"))), got)
            << c.name << ": the keychain keeps it clean";
    }
}

TEST_F(SecureStoreTest, DeviceDescriptionHasTheDocumentedKeysInOrder) {
    // The version is split at '+': "1.4.2" becomes app_version and "37" becomes build_number.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2+37"));
    // collect() needs no store, so a default-constructed service is enough.
    const DeviceDescription description = await(DeviceInfoService().collect());
    QStringList keys;
    for (const auto &entry : description.entries()) {
        keys << entry.first;
    }
    EXPECT_EQ(keys, (QStringList{"platform", "app_version", "build_number", "model", "computer_name", "host_name",
                                 "os_version", "arch"}));
    EXPECT_EQ(description.platform, QStringLiteral("linux"));
    EXPECT_EQ(description.appVersion, QStringLiteral("1.4.2"));
    EXPECT_EQ(description.buildNumber, QStringLiteral("37"));
    EXPECT_EQ(description.hostName, QSysInfo::machineHostName());
    EXPECT_EQ(description.arch, QSysInfo::currentCpuArchitecture());
    EXPECT_FALSE(description.computerName.isEmpty());
    // The map form must hold the same eight keys, with no duplicates or extras.
    EXPECT_EQ(description.toMap().size(), 8);
}

// A keychain plugin of the test's own on the same channel: counts the probe's calls and
// refuses or ignores them on request.
class ScriptedKeychain {
public:
    // `answer` succeeds on every call; `refuseWrites` fails writes with a platform error;
    // `neverAnswer` keeps every result unanswered in `held`.
    enum class Mode { answer, refuseWrites, neverAnswer };

    // Registers on the engine's registry under a name of its own, on the GUI thread. The handler
    // captures `this`, so calls must stop arriving before this object is destroyed.
    ScriptedKeychain(engine::Engine &engine, Mode mode) : mode_(mode) {
        engine::PluginRegistrar *registrar =
            engine.registry()->registrarForPlugin(QStringLiteral("ScriptedKeychain"), engine::ThreadPolicy::guiThread);
        engine::MethodChannel channel(registrar->messenger(), QLatin1String(SecureStorageChannel::kName));
        channel.setMethodCallHandler(
            [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
                handle(call, std::move(result));
            });
    }

    // Counted in the answering modes only; a never-answering keychain holds every call before
    // looking at its method.
    int writes = 0;
    // Dropping these results is the only way an unanswered call ends.
    std::vector<std::unique_ptr<engine::MethodResult>> held;

private:
    void handle(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        if (mode_ == Mode::neverAnswer) {
            held.push_back(std::move(result));
            return;
        }
        if (call.method == QLatin1String("write")) {
            ++writes;
            // The value is recorded even when the write is then refused.
            stored_ = call.arguments.toMap().value(QStringLiteral("value"));
            if (mode_ == Mode::refuseWrites) {
                // Code, message and details have the shape the real plugin produces; the probe's
                // debug line echoes the code and the message.
                result->error(QStringLiteral("Unexpected security result code"),
                              QStringLiteral("Code: -34018, Message: A required entitlement isn't present."), -34018);
                return;
            }
        }
        // A read returns the last written value; every other method succeeds with a null value.
        result->success(call.method == QLatin1String("read") ? stored_ : QVariant());
    }

    Mode mode_;
    QVariant stored_;
};

// Two detect() calls cause one probe write: the result is kept until resetForTesting().
TEST(MacKeychainModeProbe, RunsOncePerProcess) {
    engine::Engine engine;
    ScriptedKeychain keychain(engine, ScriptedKeychain::Mode::answer);
    MacKeychainMode::resetForTesting();
    // The injected store sends the probe to ScriptedKeychain's engine instead of the host
    // messenger.
    MacKeychainMode::setProbeStoreForTesting(
        std::make_shared<SecureKvStorage>(engine.messenger(), MacKeychainMode::probeOptions()));
    await(MacKeychainMode::detect());
    await(MacKeychainMode::detect());
    EXPECT_EQ(keychain.writes, 1);
    EXPECT_TRUE(MacKeychainMode::usesDataProtectionKeychain());
    MacKeychainMode::resetForTesting();
}

TEST(MacKeychainModeProbe, RefusedOrSilentKeychainKeepsTheLegacyChoice) {
    struct Case {
        ScriptedKeychain::Mode mode;
        QString expectedLine;
    };
    // The same prefix the unavailable-keychain test expects; the reason follows it.
    const QString fallback = QStringLiteral(
        "[MacKeychainMode] Data Protection Keychain unavailable, falling back to legacy keychain (expect \"Always "
        "Allow\" prompts): ");
    // A refusal reports "code: message" from the plugin's error; silence reports the cap set
    // below.
    const QList<Case> cases = {
        {ScriptedKeychain::Mode::refuseWrites,
         fallback +
             QStringLiteral("Unexpected security result code: Code: -34018, Message: A required entitlement isn't "
                            "present.")},
        {ScriptedKeychain::Mode::neverAnswer, fallback + QStringLiteral("no answer within 300 ms")},
    };
    for (const Case &c : cases) {
        engine::Engine engine;
        ScriptedKeychain keychain(engine, c.mode);
        DebugLines debug;
        MacKeychainMode::resetForTesting();
        // With a 300 ms cap, the never-answering case gives up well within the 20 s wait below.
        MacKeychainMode::setProbeCapForTesting(300ms);
        MacKeychainMode::setProbeStoreForTesting(
            std::make_shared<SecureKvStorage>(engine.messenger(), MacKeychainMode::probeOptions()));
        await(MacKeychainMode::detect(), 20s);
        EXPECT_TRUE(MacKeychainMode::probed());
        EXPECT_FALSE(MacKeychainMode::usesDataProtectionKeychain());
        EXPECT_FALSE(MacKeychainMode::macOptions().useDataProtectionKeychain);
        EXPECT_TRUE(waitUntil([&] { return !debug.lines().isEmpty(); }));
        EXPECT_EQ(debug.lines(), QStringList{c.expectedLine});

        // The abandoned probe ends when its call is finally dropped; the choice stands.
        keychain.held.clear();
        // After the held call is dropped, the abandoned probe gets time to finish; it must neither
        // change the choice nor log a second line.
        testing_support::spin(200ms);
        EXPECT_FALSE(MacKeychainMode::usesDataProtectionKeychain());
        EXPECT_EQ(debug.lines().size(), 1);
        // Resets the process-wide probe state so the next case probes again.
        MacKeychainMode::resetForTesting();
    }
}

}  // namespace
