// Registering this device's reachability token with the backend, against the fake backend.

#include <QJsonArray>

#include "auth_fixture.h"
#include "blocs/auth/push_token_account.h"
#include "data/logger/logger_repository.h"
#include "data/preferences/preferences_store.h"
#include "data/push/desktop_push_token_manager.h"

namespace {

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

// The manager under test gets this id from its device-id service, and the log check near the end
// expects only its last eight characters, "89abcdef".
const QString kDeviceId = QStringLiteral("device-0123456789abcdef");
// The manager builds its token as its prefix followed by the device id, so this is exactly the
// token the manager tests expect to find on the fake server.
const QString kOwnToken = DesktopPushTokenManager::kTokenPrefix + kDeviceId;

// Builds a local token with isPushKit always false; the type defaults to "macos", the type the
// manager tests expect to see registered.
PushMessageToken pushToken(const QString &text, std::optional<QString> deviceId, const QString &type = "macos") {
    return PushMessageToken{text, type, false, std::move(deviceId)};
}

// Copies a local token field by field into the fake server's record, so a test can seed the server
// with exactly what the client would send and the comparison finds it equal.
FakePushToken fakeToken(const PushMessageToken &token) {
    return FakePushToken{token.token, token.type, token.isPushKit, token.deviceId};
}

// Each test starts signed in with an empty request log, so every request count and posted list
// covers only what the test body itself caused.
class PushTokenSyncTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        start();
        signIn();
        backend.clearLog();
    }

    // This is the fake server's record for the signed-in account; its pushTokens list is what the
    // server holds, and tests read it or seed it directly.
    FakeClient &client() { return *backend.store().clientByEmail(kEmail); }

    // Returns one array per post to /setPushMessageTokens, in the order the posts were sent, so
    // its size is the number of chunks and each entry is the payload of one chunk.
    QList<QJsonArray> postedLists() const {
        QList<QJsonArray> lists;
        for (const LoggedRequest &request : backend.requestsTo(QStringLiteral("/setPushMessageTokens"))) {
            lists.append(request.jsonObject().value(QStringLiteral("pushMessageTokens")).toArray());
        }
        return lists;
    }
};

// The server already holds the own token, so the sync only reads. It returns the server's whole
// list in the server's order, with phone first, and not just the local list.
TEST_F(PushTokenSyncTest, ServerThatHoldsTheTokenAlreadyGetsNoPost) {
    const PushMessageToken own = pushToken(kOwnToken, kDeviceId);
    const PushMessageToken phone = pushToken(QStringLiteral("fcm"), QStringLiteral("d2"), QStringLiteral("android"));
    client().pushTokens = {fakeToken(phone), fakeToken(own)};

    const QList<PushMessageToken> result = await(auth->syncPushMessageTokens({own}));

    EXPECT_EQ(backend.countOf(QStringLiteral("/setPushMessageTokens")), 0);
    EXPECT_EQ(result, (QList<PushMessageToken>{phone, own}));
    // The state keeps the server's list as read, not the list that was passed in.
    EXPECT_EQ(auth->state().localPushMessageTokens, result);
}

// The server holds only a legacy token without a device id, so the lists differ. One post carrying
// the single local token follows, and the list read back afterwards must contain the own token.
TEST_F(PushTokenSyncTest, DifferentListIsPostedAndReadBack) {
    client().pushTokens = {fakeToken(pushToken(QStringLiteral("legacy"), std::nullopt))};
    const PushMessageToken own = pushToken(kOwnToken, kDeviceId);

    const QList<PushMessageToken> result = await(auth->syncPushMessageTokens({own}));

    ASSERT_EQ(postedLists().size(), 1);
    EXPECT_EQ(postedLists()[0].size(), 1);
    EXPECT_TRUE(AuthCubit::tokenPresentOnServer(own, result));
    EXPECT_EQ(auth->state().localPushMessageTokens, result);
    EXPECT_TRUE(logged(QStringLiteral("syncPushMessageTokens: upserted 1 token(s); server now has ")));
    // The upsert summary names the types the server reports, here just the one macos token.
    EXPECT_TRUE(logged(QStringLiteral("types=[macos]")));
}

// 60 local tokens are split 25, 25 and 10, so three posts are made, and all 60 arrive on the
// server.
TEST_F(PushTokenSyncTest, SixtyTokensArePostedInChunksOfTwentyFive) {
    QList<PushMessageToken> local;
    for (int i = 0; i < 60; ++i) {
        local.append(pushToken(QStringLiteral("t-%1").arg(i), QStringLiteral("d-%1").arg(i)));
    }
    await(auth->syncPushMessageTokens(local));
    const QList<QJsonArray> lists = postedLists();
    ASSERT_EQ(lists.size(), 3);
    EXPECT_EQ(lists[0].size(), 25);
    EXPECT_EQ(lists[1].size(), 25);
    EXPECT_EQ(lists[2].size(), 10);
    EXPECT_EQ(client().pushTokens.size(), 60);
}

// One rejection scenario. withDeviceId decides whether the own token carries a device id, script
// sets up the backend's failures before the sync starts, expectedPosts counts the posts including
// any retry, and succeeds says whether the sync may finish without throwing.
struct RejectionCase {
    const char *name;
    bool withDeviceId;
    std::function<void(FakeBackend &)> script;
    int expectedPosts;
    bool succeeds;
};

class PushTokenRejectionTest : public PushTokenSyncTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(PushTokenRejectionTest, RefusedChunkIsSentOnceMoreOnlyWithoutItsDeviceIds) {
    const RejectionCase &c = GetParam();
    // The failures are scripted before the sync runs, so they hit its first post or posts.
    c.script(backend);
    const PushMessageToken own =
        pushToken(kOwnToken, c.withDeviceId ? std::optional<QString>(kDeviceId) : std::nullopt);

    // Any exception counts as a failed sync; the case's succeeds flag decides whether a throw was
    // expected.
    bool threw = false;
    try {
        await(auth->syncPushMessageTokens({own}));
    } catch (...) {
        threw = true;
    }

    EXPECT_EQ(threw, !c.succeeds);
    const QList<QJsonArray> lists = postedLists();
    ASSERT_EQ(lists.size(), c.expectedPosts);
    // Only the cases with a retry check that the first post sent the device id, that the second
    // post dropped it, and that the 422 refusal was logged.
    if (c.expectedPosts == 2) {
        EXPECT_TRUE(lists[0][0].toObject().contains(QStringLiteral("deviceId")));
        EXPECT_FALSE(lists[1][0].toObject().contains(QStringLiteral("deviceId")));
        EXPECT_TRUE(logged(QStringLiteral("backend rejected deviceId token metadata (status=422)")));
    }
}

// A single scripted 422 is answered by one retry without device ids, which succeeds. Two 422s fail
// the sync after those same two posts. A token that has no device id has nothing to drop, so its
// refusal propagates after one post. A malformed envelope is not a refusal and also propagates
// after one post.
INSTANTIATE_TEST_SUITE_P(
    Cases, PushTokenRejectionTest,
    ::testing::Values(
        RejectionCase{"RejectedWithDeviceIdIsRetriedWithout", true,
                      [](FakeBackend &b) { b.failWithMessage(QStringLiteral("/setPushMessageTokens"), 422, "no"); }, 2,
                      true},
        RejectionCase{"SecondRejectionFailsTheSync", true,
                      [](FakeBackend &b) { b.failWithMessage(QStringLiteral("/setPushMessageTokens"), 422, "no", 2); },
                      2, false},
        RejectionCase{"RejectedWithoutDeviceIdPropagatesAtOnce", false,
                      [](FakeBackend &b) { b.failWithMessage(QStringLiteral("/setPushMessageTokens"), 422, "no"); }, 1,
                      false},
        RejectionCase{"FailureThatIsNoRefusalPropagatesAtOnce", true,
                      [](FakeBackend &b) { b.failMalformedEnvelope(QStringLiteral("/setPushMessageTokens")); }, 1,
                      false}),
    [](const ::testing::TestParamInfo<RejectionCase> &param) { return std::string(param.param.name); });

TEST_F(PushTokenSyncTest, TokenMissingAfterTheUpsertIsLoggedByItsTail) {
    // The backend acknowledges the post but keeps nothing.
    backend.scriptReply(QStringLiteral("/setPushMessageTokens"), FakeReply::data(QJsonArray()));
    // The token "short" is only five characters, so its logged tail below is the whole token.
    await(auth->syncPushMessageTokens({pushToken(QStringLiteral("short"), kDeviceId)}));
    // The missing token is named by its type and the tail of its text, never by the full token.
    EXPECT_TRUE(logged(QStringLiteral("syncPushMessageTokens: macos missing from server after upsert (token=…short)")));
}

// The first sync's read fails with a 500 after a 100 ms delay. The second sync must not read until
// the first has ended, and it must still run and post, even though the first failed.
TEST_F(PushTokenSyncTest, SyncsRunInCallOrderAndAFailureNeverBlocksTheNext) {
    backend.failWithMessage(QStringLiteral("/getPushMessageTokens"), 500, QStringLiteral("down"));
    backend.delayReplies(QStringLiteral("/getPushMessageTokens"), std::chrono::milliseconds(100));
    const PushMessageToken own = pushToken(kOwnToken, kDeviceId);

    // Both syncs are started before either is awaited, so the second is queued behind the first
    // while the first's read is still delayed.
    auto first = auth->syncPushMessageTokens({pushToken(QStringLiteral("first"), QStringLiteral("other"))});
    auto second = auth->syncPushMessageTokens({own});
    EXPECT_THROW(await(std::move(first)), std::exception);
    const QList<PushMessageToken> result = await(std::move(second));

    EXPECT_TRUE(AuthCubit::tokenPresentOnServer(own, result));
    // The second run's first read waited for the first run to end.
    const QList<LoggedRequest> log = backend.requests();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0].path, QStringLiteral("/getPushMessageTokens"));
    EXPECT_EQ(log[1].path, QStringLiteral("/getPushMessageTokens"));
    // Only the second run posts, because the first failed at its read and never reached the post.
    EXPECT_EQ(backend.countOf(QStringLiteral("/setPushMessageTokens")), 1);
}

// The manager gets a device-id service that always yields kDeviceId and an in-memory preference
// store. syncFinished is counted in syncs.
class DesktopPushTokenManagerTest : public PushTokenSyncTest {
protected:
    void SetUp() override {
        PushTokenSyncTest::SetUp();
        preferences = std::make_shared<MemoryPreferencesStore>();
        manager = std::make_unique<DesktopPushTokenManager>(
            DesktopPushTokenManager::Services{[]() -> QCoro::Task<QString> { co_return kDeviceId; }, preferences});
        QObject::connect(manager.get(), &DesktopPushTokenManager::syncFinished, [this] { ++syncs; });
    }

    void TearDown() override {
        // The manager is destroyed before the base fixture tears down the signed-in auth and the
        // fake backend.
        manager.reset();
        PushTokenSyncTest::TearDown();
    }

    // Waits for the syncs to end and for no further one to start.
    void settleSyncs() {
        // The first wait needs at least one finished sync and nothing running. The 300 ms spin
        // gives a queued follow-up time to start, and the second wait lets that follow-up end too.
        ASSERT_TRUE(waitUntil([this] { return syncs > 0 && !manager->isSyncing(); }));
        spin(std::chrono::milliseconds(300));
        ASSERT_TRUE(waitUntil([this] { return !manager->isSyncing(); }));
    }

    std::shared_ptr<MemoryPreferencesStore> preferences;
    std::unique_ptr<DesktopPushTokenManager> manager;
    int syncs = 0;
};

TEST_F(DesktopPushTokenManagerTest, ForceResyncBeforeInitDoesNothing) {
    // Before init the manager has no account, so a forced resync returns without syncing or
    // sending any request.
    await(manager->forceResync());
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(backend.requests().isEmpty());
}

// After a signed-in init, the server holds one macos token with the full device id. The stored
// marker is the fingerprint of type, token and device id, and it never holds the raw id. Logs show
// only the id's tail. Logging out clears the marker and the server's token.
TEST_F(DesktopPushTokenManagerTest, SignedInInitRegistersTheTokenAndKeepsAMarkerWithoutTheDeviceId) {
    await(manager->init(pushTokenAccount(*auth), LoggerRepository::instance()));
    settleSyncs();

    ASSERT_EQ(client().pushTokens.size(), 1);
    EXPECT_EQ(client().pushTokens[0].token, kOwnToken);
    EXPECT_EQ(client().pushTokens[0].type, QStringLiteral("macos"));
    EXPECT_EQ(client().pushTokens[0].deviceId, kDeviceId);
    const std::optional<QString> marker = preferences->getString(DesktopPushTokenManager::kLastSyncedKey);
    ASSERT_TRUE(marker);
    EXPECT_EQ(*marker, DesktopPushTokenManager::fingerprint(QStringLiteral("macos"), kOwnToken, kDeviceId));
    EXPECT_FALSE(marker->contains(kDeviceId));
    EXPECT_TRUE(
        logged(QStringLiteral("DesktopPushTokenManager: synced macos reachability token (deviceId=…89abcdef)")));
    // No captured log line may contain the full device id.
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(kDeviceId)) << line.toStdString();
    }

    await(auth->logout());
    EXPECT_FALSE(preferences->getString(DesktopPushTokenManager::kLastSyncedKey));
    EXPECT_TRUE(client().pushTokens.isEmpty());  // sign-out removes this device's token
}

// The server already holds the own token, so syncs only read. Each read is delayed 300 ms, so the
// first sync is still running when three state changes arrive; the three collapse into a single
// follow-up sync. That gives two syncs, two reads and no posts.
TEST_F(DesktopPushTokenManagerTest, StateChangesDuringOneSyncCollapseIntoOneFollowUp) {
    client().pushTokens = {fakeToken(pushToken(kOwnToken, kDeviceId))};  // nothing to post
    backend.delayReplies(QStringLiteral("/getPushMessageTokens"), std::chrono::milliseconds(300));
    await(manager->init(pushTokenAccount(*auth), LoggerRepository::instance()));
    ASSERT_TRUE(manager->isSyncing());
    for (int i = 0; i < 3; ++i) {
        // Each emitted state differs only in clientName, and each counts as a state change for the
        // manager.
        auth->emit(auth->state().with([i](AuthState &s) { s.clientName = QStringLiteral("name %1").arg(i); }));
    }
    settleSyncs();
    EXPECT_EQ(syncs, 2);
    EXPECT_EQ(backend.countOf(QStringLiteral("/getPushMessageTokens")), 2);
    EXPECT_EQ(backend.countOf(QStringLiteral("/setPushMessageTokens")), 0);
}

// A failing read is logged and leaves no marker behind. Once the preference store fails, a forced
// resync surfaces PreferencesError to its caller instead of only logging it.
TEST_F(DesktopPushTokenManagerTest, FailuresAreLoggedAndABrokenMarkerStoreFailsTheForcedResync) {
    backend.failWithMessage(QStringLiteral("/getPushMessageTokens"), 500, QStringLiteral("down"));
    await(manager->init(pushTokenAccount(*auth), LoggerRepository::instance()));
    settleSyncs();
    EXPECT_TRUE(logged(QStringLiteral("DesktopPushTokenManager: sync failed: ")));
    EXPECT_FALSE(preferences->getString(DesktopPushTokenManager::kLastSyncedKey));

    preferences->failing = true;
    EXPECT_THROW(await(manager->forceResync()), PreferencesError);
}

}  // namespace
