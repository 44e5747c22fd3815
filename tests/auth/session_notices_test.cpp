// Notices the user reads once per session (settings or keyring that cannot be used):
// kept until a listener shows them, one at a time, each key once.

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

#include "blocs/uiNotification/session_notices.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "data/logger/logger_repository.h"
#include "data/secure/mac_keychain_mode.h"
#include "data/secure/secure_kv_storage.h"
#include "event_loop.h"
#include "ui/common/ui_notification_listener.h"

using namespace std::chrono_literals;

namespace {

// The fixture pairs a real cubit with SessionNotices and records what the cubit shows; nothing is
// delivered until a test calls startDelivery.
class SessionNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Log lines are dropped, so stores that log their failures stay quiet during these tests.
        LoggerRepository::instance().setSink([](const QString &) {});
        // Only showable states are recorded, so the listener's resets back to an empty state leave
        // shown unchanged.
        QObject::connect(&cubit, &CubitBase::stateChanged, [this] {
            if (cubit.state().isShowable()) {
                shown.append(cubit.state().message);
            }
        });
    }
    void TearDown() override { LoggerRepository::instance().resetSink(); }

    UiNotificationCubit cubit;
    // The text function turns each key into "text of " followed by the key, which is how the
    // expected strings below are formed.
    SessionNotices notices{cubit, [](const QString &key) { return QStringLiteral("text of ") + key; }};
    QStringList shown;
};

TEST_F(SessionNoticesTest, NoticesWaitForAListenerAndEachShowsOnceInTurn) {
    notices.post(SessionNotices::kSettingsNotKept);
    notices.post(SessionNotices::kKeyringUnavailable);
    // The repeated key is posted before any listener exists and still counts only once.
    notices.post(SessionNotices::kSettingsNotKept);
    // Spinning lets any queued delivery run, so a notice shown too early would be caught here.
    testing_support::spin(50ms);
    EXPECT_TRUE(shown.isEmpty()) << "posted before anything could show it";

    QWidget window;
    // The listener is attached before startDelivery, so the held notices have somewhere to go.
    wrapNotification(&window, &cubit);  // the application's listener: shows, then resets
    notices.startDelivery();
    // Waits up to two seconds for both notices; because they are shown one at a time, they arrive
    // in posting order.
    ASSERT_TRUE(testing_support::waitUntil([&] { return shown.size() == 2; }, 2s));
    // The extra spin gives a late, duplicate third show the chance to appear and fail the check.
    testing_support::spin(50ms);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("text of sessionNoticeSettingsNotKept"),
                                  QStringLiteral("text of sessionNoticeKeyringUnavailable")}));
    // An empty type means the listener reset the cubit after the last notice.
    EXPECT_EQ(cubit.state().type, QString());

    notices.post(SessionNotices::kKeyringUnavailable);  // later in the session: not again
    testing_support::spin(50ms);
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(SessionNoticesTest, EveryKeychainFailureReachesTheListenerAndTheUserHearsOnce) {
    SecureKvStorage store(nullptr, KeychainOptions{});  // no keychain plug-in at all
    int failures = 0;
    // The listener runs once per failed call, and each time it posts the same key.
    store.setFailureListener([&](const SecureStorageException &) {
        ++failures;
        notices.post(SessionNotices::kKeyringUnavailable);
    });
    EXPECT_THROW(testing_support::await(store.read(QStringLiteral("saved_email"))), SecureStorageException);
    EXPECT_THROW(testing_support::await(store.write(QStringLiteral("saved_email"), QStringLiteral("x"))),
                 SecureStorageException);
    // One failure for the read and one for the write.
    EXPECT_EQ(failures, 2);

    QWidget window;
    wrapNotification(&window, &cubit);
    notices.startDelivery();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !shown.isEmpty(); }, 2s));
    testing_support::spin(50ms);
    // Two posts of one key give the user a single notice.
    EXPECT_EQ(shown, QStringList{QStringLiteral("text of sessionNoticeKeyringUnavailable")});
}

TEST_F(SessionNoticesTest, AProbeTheKeyringRefusesIsHeardToo) {
    // The probe store has no keychain plug-in, so the probe is refused.
    auto probeStore = std::make_shared<SecureKvStorage>(nullptr, MacKeychainMode::probeOptions());
    // MacKeychainMode keeps its state across tests, so it is reset both before and after the
    // probe.
    MacKeychainMode::resetForTesting();
    MacKeychainMode::setProbeStoreForTesting(probeStore);
    int failures = 0;
    testing_support::await(MacKeychainMode::detect([&](const SecureStorageException &) { ++failures; }));
    MacKeychainMode::resetForTesting();
    // The refused probe reaches the callback exactly once.
    EXPECT_EQ(failures, 1);
}

}  // namespace
