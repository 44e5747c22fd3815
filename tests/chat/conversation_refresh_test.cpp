#include "chat_fixture.h"

namespace chat_test {
namespace {

// A conversation's record is fetched again after each new message; requests close
// together share a fetch, and each caller still reads a record fetched after it asked.
class ConversationRefreshTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        conversation = addConversation(QStringLiteral("Group"), true);
        backend.addAgentMessage(conversation, agentId, QStringLiteral("hello"));
        activate();
        backend.clearLog();
    }

    const GetChatItem &record() const { return *cubit->state().conversations.find(conversation); }
    int fetches() const { return backend.countOf(QStringLiteral("/getChatInfo")); }

    qint64 conversation = 0;
};

TEST_F(ConversationRefreshTest, RequestsOfOneTurnShareOneFetch) {
    backend.addAgentMessage(conversation, agentId, QStringLiteral("unseen"));
    QCoro::Task<void> first = cubit->updateConversation(conversation);
    QCoro::Task<void> second = cubit->updateConversation(conversation);
    QCoro::Task<void> third = cubit->updateConversation(conversation);
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(record()->unreadCount, 2);
    EXPECT_EQ(record()->lastMessage.value()->content, QStringLiteral("unseen"));
}

// Joining the fetch on its way would hand a caller a record older than its request.
TEST_F(ConversationRefreshTest, ARequestDuringAFetchGetsTheNextFetch) {
    backend.delayReplies(QStringLiteral("/getChatInfo"), 300ms);
    QCoro::Task<void> early = cubit->updateConversation(conversation);
    ASSERT_TRUE(waitUntil([&] { return fetches() == 1; }));
    backend.store().conversations[conversation].name = QStringLiteral("Renamed");
    QCoro::Task<void> late = cubit->updateConversation(conversation);
    QCoro::Task<void> later = cubit->updateConversation(conversation);
    await(std::move(late));
    EXPECT_EQ(record()->name, QStringLiteral("Renamed"));
    await(std::move(later));
    await(std::move(early));
    EXPECT_EQ(fetches(), 2) << "the two later requests share the second fetch";
    EXPECT_EQ(record()->name, QStringLiteral("Renamed")) << "the earlier reply does not bring the old name back";
}

// Every message of a burst is notified, in order, with the group's name as fetched after
// it arrived; the list ends with the backend's unread count.
TEST_F(ConversationRefreshTest, ABurstNotifiesEachMessageInOrderWithTheFreshRecord) {
    backend.delayReplies(QStringLiteral("/getChatInfo"), 300ms);
    backend.store().conversations[conversation].name = QStringLiteral("Renamed");
    QStringList sent;
    for (int i = 0; i < 6; ++i) {
        sent << QStringLiteral("burst %1").arg(i);
        agentSends(conversation, sent.last());
    }
    ASSERT_TRUE(waitUntil([&] { return notifications.posted.size() == 6; }));
    QStringList bodies;
    for (const FakeNotifications::Posted &posted : std::as_const(notifications.posted)) {
        EXPECT_EQ(posted.title, QStringLiteral("Renamed"));
        bodies << posted.body.section(QStringLiteral(": "), 1);
    }
    EXPECT_EQ(bodies, sent);
    EXPECT_EQ(record()->unreadCount, 7);
    EXPECT_EQ(record()->lastMessage.value()->content, QStringLiteral("burst 5"));
    EXPECT_LT(fetches(), 6) << "messages that came while a fetch was on its way shared the next one";
}

// Signing out ends a waiting request at once; the old session's record is not stored.
TEST_F(ConversationRefreshTest, SigningOutEndsAWaitingRequest) {
    QCoro::Task<void> waiting = cubit->updateConversation(conversation);
    session.signOut();
    EXPECT_TRUE(waiting.isReady());
    await(std::move(waiting));
    EXPECT_TRUE(cubit->state().conversations.isEmpty());
}

// A request still waiting when the engine goes ends with it and touches nothing of it.
TEST_F(ConversationRefreshTest, AWaitingRequestEndsWithTheEngine) {
    QCoro::Task<void> orphan = cubit->updateConversation(conversation);
    cubit.reset();
    EXPECT_TRUE(orphan.isReady());
}

}  // namespace
}  // namespace chat_test
