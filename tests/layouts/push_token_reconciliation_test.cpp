// Matching this device's reachability tokens against the backend's list.

#include <gtest/gtest.h>

#include "data/push/push_token_reconciliation.h"

namespace {

namespace Reconcile = PushTokenReconciliation;

// Builds a token with isPushKit false. std::nullopt means there is no device id, which is not the
// same as an empty one.
PushMessageToken token(const QString &text, const QString &type, std::optional<QString> deviceId) {
    return PushMessageToken{text, type, false, std::move(deviceId)};
}

// mine and otherDevice share a type but differ in device. unknownDevice has no device id. phone
// shares mine's device id but has another type.
const PushMessageToken mine =
    token(QStringLiteral("desktop-reachability:d1"), QStringLiteral("macos"), QStringLiteral("d1"));
const PushMessageToken otherDevice =
    token(QStringLiteral("desktop-reachability:d2"), QStringLiteral("macos"), QStringLiteral("d2"));
const PushMessageToken unknownDevice = token(QStringLiteral("legacy"), QStringLiteral("macos"), std::nullopt);
const PushMessageToken phone = token(QStringLiteral("fcm-1"), QStringLiteral("android"), QStringLiteral("d1"));

struct MergeCase {
    const char *name;
    QList<PushMessageToken> server;
    QList<PushMessageToken> local;
    QList<PushMessageToken> merged;
    bool changed;  // a post follows
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// The merged list must match exactly, order included. changed compares the merged list with the
// server's own list, so an unchanged list sends nothing.
TEST_P(MergeTest, MergedListAndWhetherItDiffersFromTheServer) {
    const MergeCase &c = GetParam();
    const QList<PushMessageToken> merged = Reconcile::merge(c.server, c.local);
    EXPECT_EQ(merged, c.merged);
    EXPECT_EQ(!Reconcile::listsEqual(c.server, merged), c.changed);
}

// A local token replaces the server token with the same type and device id, and a server token
// without a device id is dropped for any local token of its type. Other devices and types stay, in
// server order, with the local token appended. An empty local token text removes its slot without
// adding anything. Server duplicates collapse, which counts as a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"ServerAlreadyHoldsThisDevicesToken", {phone, mine}, {mine}, {phone, mine}, false},
        MergeCase{"EmptyServerGetsTheToken", {}, {mine}, {mine}, true},
        MergeCase{"TokenWithoutDeviceIdSharesEverySlotOfItsType", {unknownDevice}, {mine}, {mine}, true},
        MergeCase{"AnotherDevicesTokenOfTheSameTypeStays", {otherDevice}, {mine}, {otherDevice, mine}, true},
        MergeCase{"AnotherTypeOnTheSameDeviceStays", {phone}, {mine}, {phone, mine}, true},
        MergeCase{"EmptyTokenTextOnlyClearsItsSlot",
                  {mine, otherDevice},
                  {token(QString(), QStringLiteral("macos"), QStringLiteral("d1"))},
                  {otherDevice},
                  true},
        MergeCase{"ChangedTokenTextReplacesTheOldOne",
                  {mine},
                  {token(QStringLiteral("desktop-reachability:new"), QStringLiteral("macos"), QStringLiteral("d1"))},
                  {token(QStringLiteral("desktop-reachability:new"), QStringLiteral("macos"), QStringLiteral("d1"))},
                  true},
        MergeCase{"DuplicateOnTheServerCollapses", {mine, mine}, {mine}, {mine}, true}),
    [](const ::testing::TestParamInfo<MergeCase> &param) { return std::string(param.param.name); });

// Order is ignored, but isPushKit and whether a device id is present both count. Lists of the same
// length with different members differ.
TEST(PushTokenListsTest, OrderDoesNotMatterButEveryFieldDoes) {
    EXPECT_TRUE(Reconcile::listsEqual({mine, phone}, {phone, mine}));
    PushMessageToken pushKit = mine;
    pushKit.isPushKit = true;
    EXPECT_FALSE(Reconcile::listsEqual({mine}, {pushKit}));
    EXPECT_FALSE(Reconcile::listsEqual({mine}, {token(mine.token, mine.type, std::nullopt)}));
    EXPECT_FALSE(Reconcile::listsEqual({mine, mine}, {mine, phone}));
}

struct PresenceCase {
    const char *name;
    PushMessageToken local;
    QList<PushMessageToken> server;
    bool present;
};

class PresenceTest : public ::testing::TestWithParam<PresenceCase> {};

// Token text, type and device id must all match. A missing local device id matches an empty one on
// the server, but an empty local one does not match a set one.
TEST_P(PresenceTest, TokenIsFoundOnTheServerExactly) {
    const PresenceCase &c = GetParam();
    EXPECT_EQ(Reconcile::presentOnServer(c.local, c.server), c.present);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresenceTest,
    ::testing::Values(
        PresenceCase{"SameTokenTypeAndDevice", mine, {phone, mine}, true},
        PresenceCase{"ServerDroppedTheDeviceId", mine, {token(mine.token, mine.type, std::nullopt)}, false},
        PresenceCase{"OtherDevice", mine, {token(mine.token, mine.type, QStringLiteral("d9"))}, false},
        PresenceCase{"OtherType", mine, {token(mine.token, QStringLiteral("ios"), QStringLiteral("d1"))}, false},
        PresenceCase{"NoDeviceIdMatchesAnEmptyOne",
                     token(QStringLiteral("t"), QStringLiteral("macos"), std::nullopt),
                     {token(QStringLiteral("t"), QStringLiteral("macos"), QString())},
                     true},
        PresenceCase{"EmptyDeviceIdDoesNotMatchASetOne",
                     token(QStringLiteral("t"), QStringLiteral("macos"), QString()),
                     {token(QStringLiteral("t"), QStringLiteral("macos"), QStringLiteral("d1"))},
                     false}),
    [](const ::testing::TestParamInfo<PresenceCase> &param) { return std::string(param.param.name); });

// Chunks hold at most 25 tokens in input order, with the remainder last: 60 gives 25, 25 and 10,
// ending at "59". Empty input gives no chunks at all.
TEST(PushTokenChunksTest, SixtyTokensGoOutAsTwentyFiveTwentyFiveAndTen) {
    QList<PushMessageToken> tokens;
    for (int i = 0; i < 60; ++i) {
        tokens.append(token(QString::number(i), QStringLiteral("macos"), std::nullopt));
    }
    const QList<QList<PushMessageToken>> pieces = Reconcile::chunks(tokens);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].size(), 25);
    EXPECT_EQ(pieces[1].size(), 25);
    EXPECT_EQ(pieces[2].size(), 10);
    EXPECT_EQ(pieces[2].last().token, QStringLiteral("59"));
    EXPECT_TRUE(Reconcile::chunks({}).isEmpty());
}

// Only the last eight characters reach the logs; strings of eight characters or fewer come back
// unchanged.
TEST(PushTokenLogTailTest, LogsShowOnlyTheLastEightCharacters) {
    EXPECT_EQ(Reconcile::logTail(QStringLiteral("desktop-reachability:0123456789")), QStringLiteral("23456789"));
    EXPECT_EQ(Reconcile::logTail(QStringLiteral("12345678")), QStringLiteral("12345678"));
    EXPECT_EQ(Reconcile::logTail(QStringLiteral("abc")), QStringLiteral("abc"));
}

}  // namespace
