/*
 * Runs the keychain plugin end to end against a live Secret Service on the session bus, sending
 * method calls through KeychainHarness and comparing the MethodResponse values that come back.
 * Each fixture gets a fresh random service name, so one test's items never show up in another's
 * results. Some tests check what was really stored by going around the plugin, either through
 * SecretServiceKeychain or through the Secret Service D-Bus interface. Others restart the keyring
 * daemon to lock the keyring or to replace the process the plugin was talking to. SetUp requires
 * the keyring password variable, which restartKeyringDaemon writes to the daemon when it unlocks.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QUuid>

#include <memory>
#include <vector>

#include "keychain_flags.h"
#include "keychain_test_support.h"
#include "secret_service_keychain.h"

using namespace std::chrono_literals;
using engine::MethodResponse;
using Kind = MethodResponse::Kind;

namespace {

// The random UUID suffix makes every name unique, so items left by earlier runs or other tests can
// never appear in a readAll or containsKey result.
QString freshService() {
    return QStringLiteral("velmora.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Builds arguments for the key-only methods (read, containsKey, delete) on top of the harness's
// per-service argument map.
QVariantMap keyed(const QString &service, const QString &key) {
    return KeychainHarness::args(service, {{QStringLiteral("key"), key}});
}

// The same as keyed, plus the value that write needs.
QVariantMap keyedValue(const QString &service, const QString &key, const QString &value) {
    return KeychainHarness::args(service, {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

using Attributes = QMap<QString, QString>;

// The label the keyring shows for our one item of (service, account), read over the
// Secret Service's own interface as a keyring manager reads it.
QString keyringLabelOf(const QString &service, const QString &account) {
    // Registers the string map with D-Bus so the attribute dictionary passed to SearchItems can be
    // marshalled.
    qDBusRegisterMetaType<Attributes>();
    QDBusInterface secrets(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    // SearchItems matches on the service and account attributes; its first reply argument lists
    // the unlocked matches, and only that list is used here.
    const QDBusMessage found = secrets.call(
        QStringLiteral("SearchItems"),
        QVariant::fromValue(Attributes{{QStringLiteral("service"), service}, {QStringLiteral("account"), account}}));
    // A failed or empty reply becomes a sentinel string, so the caller's EXPECT_EQ fails with a
    // readable value instead of the cast below running on nothing.
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty()) {
        return QStringLiteral("(search failed)");
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().first());
    // Exactly one item is expected; none or duplicates yield text such as "(2 items)", which shows
    // up in the failed label comparison.
    if (unlocked.size() != 1) {
        return QStringLiteral("(%1 items)").arg(unlocked.size());
    }
    QDBusInterface item(QStringLiteral("org.freedesktop.secrets"), unlocked.first().path(),
                        QStringLiteral("org.freedesktop.Secret.Item"));
    // Label is a D-Bus property of the item object, read the way a keyring manager reads it.
    return item.property("Label").toString();
}

// Returns the unique bus name that currently owns the secrets name, or an empty string if nobody
// owns it or the query fails.
QString secretServiceOwner() {
    const QDBusReply<QString> owner =
        QDBusConnection::sessionBus().interface()->serviceOwner(QStringLiteral("org.freedesktop.secrets"));
    return owner.isValid() ? owner.value() : QString();
}

// Restarts the keyring daemon on the test's private bus; without `unlock` its login
// collection comes up locked, and with no prompter on the bus it stays locked.
void restartKeyringDaemon(bool unlock) {
    // The old owner is recorded first, so the wait below can tell the replacement daemon from the
    // one it replaces.
    const QString previousOwner = secretServiceOwner();
    ASSERT_FALSE(previousOwner.isEmpty());
    QProcess daemon;
    QStringList arguments{QStringLiteral("--replace"), QStringLiteral("--components=secrets"),
                          QStringLiteral("--daemonize")};
    // With unlock, the password from the environment is written to the daemon's standard input
    // after it starts.
    if (unlock) {
        arguments.prepend(QStringLiteral("--unlock"));
    }
    daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    ASSERT_TRUE(daemon.waitForStarted(10000));
    if (unlock) {
        daemon.write(qgetenv("VELMORA_TEST_KEYRING_PASSWORD"));
    }
    // Closing the write channel ends the daemon's input in both modes, so it does not wait for
    // more.
    daemon.closeWriteChannel();
    // Because of --daemonize the started process exits once the daemon is running, and exit code 0
    // means it came up.
    ASSERT_TRUE(daemon.waitForFinished(20000));
    ASSERT_EQ(daemon.exitCode(), 0);
    // The new daemon takes the name over shortly after it forks.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            const QString owner = secretServiceOwner();
            // A non-empty owner alone would pass at once on the old daemon, so the owner must also
            // differ from the recorded one.
            return !owner.isEmpty() && owner != previousOwner;
        },
        20s));
}

class KeychainPluginTest : public ::testing::Test {
protected:
    // Restarting with unlock needs the password, so the test stops early with a hint instead of
    // failing later inside a restart.
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("VELMORA_TEST_KEYRING_PASSWORD"))
            << "run through scripts/with-secret-service";
    }
    KeychainHarness harness_;
    // Built per test instance, so each TEST_F works in its own empty service.
    const QString service_ = freshService();
};

// The steps share one service and run in order, and each expects the state left by the steps
// before it.
TEST_F(KeychainPluginTest, MethodTable) {
    struct Step {
        const char *method;
        QVariantMap arguments;
        MethodResponse expected;
    };
    // Never written to, so it shows that a service sees only its own items.
    const QString other = freshService();
    // Reading or deleting an absent key succeeds with no value, and writing a key again overwrites
    // it. An empty string is stored and read back as empty, not as absent. deleteAll ignores its
    // key argument and clears the whole service: readAll is empty afterwards even though "empty"
    // was never deleted. An unknown method such as format answers notImplemented.
    const std::vector<Step> steps = {
        {"read", keyed(service_, "token"), MethodResponse::success()},
        {"containsKey", keyed(service_, "token"), MethodResponse::success(false)},
        {"readAll", KeychainHarness::args(service_), MethodResponse::success(QVariantMap{})},
        {"delete", keyed(service_, "token"), MethodResponse::success()},
        {"write", keyedValue(service_, "token", "first"), MethodResponse::success()},
        {"write", keyedValue(service_, "token", "second"), MethodResponse::success()},
        {"read", keyed(service_, "token"), MethodResponse::success(QStringLiteral("second"))},
        {"containsKey", keyed(service_, "token"), MethodResponse::success(true)},
        {"write", keyedValue(service_, "saved_password", "pässwörd ✓ \"'; --"), MethodResponse::success()},
        {"read", keyed(service_, "saved_password"), MethodResponse::success(QStringLiteral("pässwörd ✓ \"'; --"))},
        {"write", keyedValue(service_, "empty", ""), MethodResponse::success()},
        {"read", keyed(service_, "empty"), MethodResponse::success(QString(""))},
        {"readAll", KeychainHarness::args(service_),
         MethodResponse::success(QVariantMap{{QStringLiteral("token"), QStringLiteral("second")},
                                             {QStringLiteral("saved_password"), QStringLiteral("pässwörd ✓ \"'; --")},
                                             {QStringLiteral("empty"), QString("")}})},
        {"readAll", KeychainHarness::args(other), MethodResponse::success(QVariantMap{})},
        {"read", keyed(other, "token"), MethodResponse::success()},
        {"delete", keyed(service_, "token"), MethodResponse::success()},
        {"read", keyed(service_, "token"), MethodResponse::success()},
        {"deleteAll", keyed(service_, "saved_password"), MethodResponse::success()},
        {"readAll", KeychainHarness::args(service_), MethodResponse::success(QVariantMap{})},
        {"isProtectedDataAvailable", {}, MethodResponse::success(true)},
        {"format", keyed(service_, "token"), MethodResponse::notImplemented()},
    };
    // Indexing by position lets each failure report its step number along with the returned error
    // code and message.
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        const MethodResponse response = harness_.call(QLatin1String(step.method), step.arguments);
        EXPECT_EQ(response, step.expected)
            << "step " << i << " " << step.method << ": " << response.errorCode.toStdString() << " "
            << response.errorMessage.toStdString();
    }
    // An overwrite replaces the item; it does not add a second one.
    harness_.call(QStringLiteral("write"), keyedValue(service_, "token", "a"));
    // Two writes to one key, then a direct read of the service, show whether the item was replaced
    // or duplicated.
    harness_.call(QStringLiteral("write"), keyedValue(service_, "token", "b"));
    // A nullopt account reads every item of the service, so a size of 1 means the second write
    // replaced the first.
    const auto items = SecretServiceKeychain::readAll({service_, std::nullopt});
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items.value().size(), 1);
}

// Covers a missing key, a non-string key (7), arguments that are not a map at all, a missing value
// and a null value. Each must produce the same "Missing Parameter" error.
TEST_F(KeychainPluginTest, MissingParametersAreRefusedWithoutTouchingTheKeychain) {
    struct Case {
        const char *method;
        QVariant arguments;
        const char *message;
    };
    const QList<Case> cases = {
        {"read", KeychainHarness::args(service_), "read requires key parameter"},
        {"read", KeychainHarness::args(service_, {{QStringLiteral("key"), 7}}), "read requires key parameter"},
        {"read", QVariant(QStringLiteral("token")), "read requires key parameter"},
        {"write", keyed(service_, "token"), "write requires key and value parameters"},
        {"write", KeychainHarness::args(service_, {{QStringLiteral("value"), QStringLiteral("v")}}),
         "write requires key and value parameters"},
        {"write",
         KeychainHarness::args(
             service_, {{QStringLiteral("key"), QStringLiteral("token")}, {QStringLiteral("value"), QVariant()}}),
         "write requires key and value parameters"},
        {"delete", KeychainHarness::args(service_), "delete requires key parameter"},
        {"containsKey", QVariant(), "containsKey requires key parameter"},
    };
    for (const Case &c : cases) {
        const MethodResponse response = harness_.call(QLatin1String(c.method), c.arguments);
        EXPECT_EQ(response, MethodResponse::error(QStringLiteral("Missing Parameter"), QLatin1String(c.message)))
            << c.method << " " << c.message;
    }
    // An empty readAll afterwards shows that none of the refused calls stored anything.
    EXPECT_EQ(harness_.call(QStringLiteral("readAll"), KeychainHarness::args(service_)),
              MethodResponse::success(QVariantMap{}));
}

TEST_F(KeychainPluginTest, ContradictoryOptionsAreRefused) {
    QVariantMap arguments = keyedValue(service_, "token", "v");
    // The existing options map is copied and extended, so anything the harness already put there
    // is kept.
    QVariantMap options = arguments.value(QStringLiteral("options")).toMap();
    options.insert(QStringLiteral("isHidden"), QStringLiteral("true"));
    options.insert(QStringLiteral("isPlaceholder"), QStringLiteral("true"));
    arguments.insert(QStringLiteral("options"), options);
    // Setting both flags must fail with code -50, which appears both in the message text and as
    // errorDetails.
    EXPECT_EQ(harness_.call(QStringLiteral("write"), arguments),
              MethodResponse::error(QStringLiteral("Unexpected security result code"),
                                    QStringLiteral("Code: -50, Message: Cannot use both kSecAttrIsInvisible and "
                                                   "kSecAttrIsNegative together."),
                                    -50));
    // The refused write left nothing behind: read answers success with no value.
    EXPECT_EQ(harness_.call(QStringLiteral("read"), keyed(service_, "token")), MethodResponse::success());
}

TEST_F(KeychainPluginTest, OptionsWithoutMeaningHereAreIgnored) {
    QVariantMap arguments = keyedValue(service_, "token", "v");
    // Replaces the options with keys the plugin accepts but does not act on, including a
    // non-string label. The write must still succeed and store the value unchanged.
    arguments.insert(QStringLiteral("options"),
                     QVariantMap{{QStringLiteral("accountName"), service_},
                                 {QStringLiteral("synchronizable"), QStringLiteral("true")},
                                 {QStringLiteral("accessibility"), QStringLiteral("first_unlock_this_device")},
                                 {QStringLiteral("usesDataProtectionKeychain"), QStringLiteral("false")},
                                 {QStringLiteral("groupId"), QStringLiteral("group")},
                                 {QStringLiteral("accessControlFlags"), QStringLiteral("[userPresence, or]")},
                                 {QStringLiteral("label"), 12}});
    EXPECT_EQ(harness_.call(QStringLiteral("write"), arguments), MethodResponse::success());
    EXPECT_EQ(harness_.call(QStringLiteral("read"), keyed(service_, "token")),
              MethodResponse::success(QStringLiteral("v")));
}

// Issues 24 calls without awaiting any of them, then checks that answers come back in issue order
// and that each read sees the write just before it.
TEST_F(KeychainPluginTest, CallsAreAnsweredInArrivalOrder) {
    constexpr int kCalls = 24;
    std::vector<int> answered;
    std::vector<MethodResponse> reads;
    // Parameters are taken by value so each coroutine frame keeps its own method and arguments
    // after it suspends.
    auto issue = [&](int index, QString method, QVariantMap arguments) -> QCoro::Task<void> {
        const MethodResponse response = co_await harness_.channel().invokeMethod(method, arguments);
        answered.push_back(index);
        if (method == QLatin1String("read")) {
            reads.push_back(response);
        }
    };
    std::vector<QCoro::Task<void>> calls;
    // Even indices write their own index and odd indices read, so the read at index 2r+1 follows
    // the write of 2r.
    for (int i = 0; i < kCalls; ++i) {
        // Each read sees exactly the write issued before it.
        calls.push_back(i % 2 == 0 ? issue(i, QStringLiteral("write"), keyedValue(service_, "k", QString::number(i)))
                                   : issue(i, QStringLiteral("read"), keyed(service_, "k")));
    }
    // Nothing has finished when the loop ends; this spins for up to 60s until all 24 completions
    // are recorded.
    ASSERT_TRUE(testing_support::waitUntil([&] { return answered.size() == kCalls; }, 60s));
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(answered, expected);
    // The r-th read must return the r-th write; for example, r = 2 is the call at index 5 and must
    // see "4".
    for (size_t r = 0; r < reads.size(); ++r) {
        EXPECT_EQ(reads[r], MethodResponse::success(QString::number(2 * r)));
    }
}

// Stores three raw bytes with a binary content type, going around the plugin. Plugin reads then
// treat the item as absent, and readAll leaves it out, yet containsKey still reports that it
// exists.
TEST_F(KeychainPluginTest, SecretsThatAreNotTextReadAsAbsent) {
    ASSERT_TRUE(SecretServiceKeychain::write({service_, QStringLiteral("binary")}, QByteArray("\xff\xfe\x00", 3),
                                             "application/octet-stream", QStringLiteral("test"))
                    .ok());
    EXPECT_EQ(harness_.call(QStringLiteral("read"), keyed(service_, "binary")), MethodResponse::success());
    EXPECT_EQ(harness_.call(QStringLiteral("readAll"), KeychainHarness::args(service_)),
              MethodResponse::success(QVariantMap{}));
    EXPECT_EQ(harness_.call(QStringLiteral("containsKey"), keyed(service_, "binary")), MethodResponse::success(true));
}

// Stores a value, then restarts the daemon with its keyring locked.
TEST_F(KeychainPluginTest, FailedWriteKeepsTheOldSecretAndLockedReadsAreErrors) {
    ASSERT_EQ(harness_.call(QStringLiteral("write"), keyedValue(service_, "saved_password", "old")),
              MethodResponse::success());
    restartKeyringDaemon(false);

    const MethodResponse refused =
        harness_.call(QStringLiteral("write"), keyedValue(service_, "saved_password", "new"));
    EXPECT_EQ(refused.errorCode, QStringLiteral("Unexpected security result code"));
    // The message must start with "Code: N," where N is the errorDetails value.
    EXPECT_TRUE(refused.errorMessage.startsWith(QStringLiteral("Code: "))) << refused.errorMessage.toStdString();
    EXPECT_EQ(refused.errorMessage.section(QLatin1Char(','), 0, 0),
              QStringLiteral("Code: ") + refused.errorDetails.toString());
    // A locked item is not "absent": callers must not take it for a missing secret.
    const MethodResponse lockedRead = harness_.call(QStringLiteral("read"), keyed(service_, "saved_password"));
    EXPECT_EQ(lockedRead.kind, Kind::error);
    // A locked read must be an error carrying this detail, never success with no value.
    EXPECT_EQ(lockedRead.errorDetails, QVariant(-25308));
    EXPECT_EQ(harness_.call(QStringLiteral("readAll"), KeychainHarness::args(service_)).kind, Kind::error);
    // Data availability reports false while the keyring is locked.
    EXPECT_EQ(harness_.call(QStringLiteral("isProtectedDataAvailable")), MethodResponse::success(false));

    // After unlocking, the old value is still there, so the refused write did not replace or
    // remove it.
    restartKeyringDaemon(true);
    EXPECT_EQ(harness_.call(QStringLiteral("read"), keyed(service_, "saved_password")),
              MethodResponse::success(QStringLiteral("old")));
}

TEST_F(KeychainPluginTest, KeyringDaemonRestartIsSurvived) {
    ASSERT_EQ(harness_.call(QStringLiteral("write"), keyedValue(service_, "token", "kept")), MethodResponse::success());
    // Checks that the plugin can read and write again after the daemon it was connected to has
    // been replaced.
    restartKeyringDaemon(true);  // the plugin's connection and session now belong to a gone daemon
    EXPECT_EQ(harness_.call(QStringLiteral("read"), keyed(service_, "token")),
              MethodResponse::success(QStringLiteral("kept")));
    EXPECT_EQ(harness_.call(QStringLiteral("write"), keyedValue(service_, "token", "new")), MethodResponse::success());
    EXPECT_EQ(harness_.call(QStringLiteral("read"), keyed(service_, "token")),
              MethodResponse::success(QStringLiteral("new")));
}

TEST_F(KeychainPluginTest, AvailabilityStreamCanBeListenedToAndCancelled) {
    // Opens the availability event channel on the engine's messenger, listens, and records any
    // error codes.
    engine::EventChannel events(harness_.engine().messenger(), QStringLiteral("com.velmora/secure_storage/events"));
    QStringList errors;
    std::unique_ptr<engine::EventStream> stream(events.receiveBroadcastStream());
    QObject::connect(stream.get(), &engine::EventStream::error,
                     [&](const QString &code, const QString &, const QVariant &) { errors << code; });
    // The spin lets the listen request be handled before isListening is checked; the later spin
    // lets the cancel settle before checking that no errors arrived.
    testing_support::spin(200ms);
    EXPECT_TRUE(stream->isListening());
    stream->cancel();
    testing_support::spin(100ms);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(KeychainPluginTest, FirstRunFlag) {
    const QString flag = QStringLiteral("setupDialogShown.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The flag name is random, so it cannot exist before this test sets it.
    EXPECT_FALSE(keychainFlagExists(flag));
    keychainFlagSet(flag);
    // Setting the flag twice must still leave one item, checked directly below.
    keychainFlagSet(flag);
    EXPECT_TRUE(keychainFlagExists(flag));
    // Flags are stored under the flag service, with the flag name as the account.
    const auto items = SecretServiceKeychain::readAll({QLatin1String(kKeychainFlagService), flag});
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items.value().size(), 1);
    // A set flag is stored as a single byte with value 1.
    EXPECT_EQ(items.value().first().secret, QByteArray(1, '\x01'));
}

// Checks that item labels, as another keyring client sees them, are the program's name prefix plus
// the key.
TEST_F(KeychainPluginTest, ItemsCarryTheProgramsNameInTheirLabel) {
    ASSERT_EQ(harness_
                  .call(QStringLiteral("write"),
                        keyedValue(service_, QStringLiteral("saved_email"), QStringLiteral("ada@example.test")))
                  .kind,
              Kind::success);
    EXPECT_EQ(keyringLabelOf(service_, QStringLiteral("saved_email")), QStringLiteral("Velmora: saved_email"));

    const QString flag = QStringLiteral("setupDialogShown.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    keychainFlagSet(flag);
    // Flag items follow the same label scheme, with the flag name in place of the key.
    EXPECT_EQ(keyringLabelOf(QLatin1String(kKeychainFlagService), flag), QStringLiteral("Velmora: ") + flag);
}

}  // namespace
