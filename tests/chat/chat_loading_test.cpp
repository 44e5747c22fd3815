/*
 * Tests paging and loading. It covers thread pages of 30 by offset, retrying a failed page, pages
 * of the conversation list, selecting a conversation by id, one realtime connection shared by
 * concurrent activations, overlapping list loads that run once, and sign-out when the refresh
 * token is refused. offsetsAsked reads the "offset" of each request logged for a path, in order.
 * Most tests use it to check what the engine asked for.
 */
#include "chat_fixture.h"

namespace chat_test {
namespace {

QList<int> offsetsAsked(const FakeBackend &backend, const QString &path) {
    QList<int> offsets;
    for (const LoggedRequest &request : backend.requestsTo(path)) {
        // A request without an offset is read as 0.
        offsets.append(request.jsonObject().value(QStringLiteral("offset")).toInt());
    }
    return offsets;
}

TEST_F(ChatTest, ThreadPagesAskOffsetsZeroThirtySixtyThenStop) {
    const qint64 conversation = addConversation();
    for (int i = 0; i < 40; ++i) {
        backend.addAgentMessage(conversation, agentId, QStringLiteral("m%1").arg(i));
    }
    await(cubit->loadConversations(false));
    select(conversation);
    // With 40 messages, the calls ask offset 0 (30 messages), then 30 (10 messages), then 60
    // (nothing). After that the fourth call asks nothing.
    for (int call = 0; call < 4; ++call) {
        await(cubit->loadMessages());
    }
    EXPECT_EQ(offsetsAsked(backend, QStringLiteral("/getChatMessages")), (QList<int>{0, 30, 60}));
    const MessageThread &thread = cubit->state().selectedConversationMessages;
    ASSERT_EQ(thread.size(), 40);
    EXPECT_EQ(thread.at(0)->content, QStringLiteral("m0")) << "oldest first";
    EXPECT_EQ(thread.at(39)->content, QStringLiteral("m39"));
    EXPECT_FALSE(cubit->state().loadingMessages);

    // Selecting the same conversation again keeps the thread but restarts paging at offset 0.
    select(conversation);  // the same conversation again: the thread stays, paging restarts
    EXPECT_EQ(cubit->state().selectedConversationMessages.size(), 40);
    backend.clearLog();
    await(cubit->loadMessages());
    EXPECT_EQ(offsetsAsked(backend, QStringLiteral("/getChatMessages")), QList<int>{0});
    // Page 0 returns messages that are already in the thread. They are merged, so the count stays
    // at 40.
    EXPECT_EQ(cubit->state().selectedConversationMessages.size(), 40) << "no duplicates";
}

TEST_F(ChatTest, AFailedPageIsAskedAgain) {
    const qint64 conversation = addConversation();
    for (int i = 0; i < 35; ++i) {
        backend.addAgentMessage(conversation, agentId, QStringLiteral("m%1").arg(i));
    }
    await(cubit->loadConversations(false));
    select(conversation);
    await(cubit->loadMessages());
    backend.failWithMessage(QStringLiteral("/getChatMessages"), 500, QStringLiteral("busy"));
    // With 35 messages, the failing page at offset 30 throws and clears the loading flag without
    // advancing the offset.
    EXPECT_THROW(await(cubit->loadMessages()), ServerErrorException);
    EXPECT_FALSE(cubit->state().loadingMessages);
    backend.scriptReply(QStringLiteral("/getChatMessages"), FakeReply::error(401, QStringLiteral("Unauthorized")));
    // The scripted 401 is handled without throwing, and it does not advance the offset either. The
    // next call asks 30 again and finishes the thread, so the offsets are 0, 30, 30, 30.
    await(cubit->loadMessages());  // a handled failure
    await(cubit->loadMessages());
    EXPECT_EQ(offsetsAsked(backend, QStringLiteral("/getChatMessages")), (QList<int>{0, 30, 30, 30}));
    EXPECT_EQ(cubit->state().selectedConversationMessages.size(), 35);
}

TEST_F(ChatTest, ConversationPagesOfThirty) {
    for (int i = 0; i < 30; ++i) {
        addConversation(QStringLiteral("c%1").arg(i));
    }
    const ConversationMap first = await(cubit->loadConversations(true));
    // A full first page of 30 leaves hasMoreConversations true.
    EXPECT_EQ(first.size(), 30);
    EXPECT_TRUE(cubit->state().hasMoreConversations);
    EXPECT_FALSE(cubit->state().isConversationsLoading);
    await(cubit->loadMoreConversations());
    EXPECT_FALSE(cubit->state().hasMoreConversations) << "an empty page ends the list";
    EXPECT_EQ(cubit->state().conversationOffset, 0) << "an empty page does not advance the offset";
    // The list is already marked as ended, so this call asks nothing. Only offsets 0 and 30
    // appear.
    await(cubit->loadMoreConversations());
    EXPECT_EQ(offsetsAsked(backend, QStringLiteral("/getChats")), (QList<int>{0, 30}));

    backend.failWithMessage(QStringLiteral("/getChats"), 403, QStringLiteral("Forbidden"));
    // The 403 is handled: the call returns an empty map and the loaded 30 conversations stay in
    // the state.
    EXPECT_TRUE(await(cubit->loadConversations(false)).isEmpty()) << "a 403 is handled";
    EXPECT_EQ(cubit->state().conversations.size(), 30) << "and leaves the list";
}

TEST_F(ChatTest, SelectingByIdLoadsTheThreadAndItsChannel) {
    const qint64 conversation = addConversation();
    const qint64 message = backend.addAgentMessage(conversation, agentId, QStringLiteral("hello"));
    // The conversation was never loaded into the list beforehand. Selecting by id also brings its
    // thread and subscribes its channel.
    await(cubit->selectConversationById(conversation));
    EXPECT_EQ(cubit->state().selectedId(), conversation);
    EXPECT_FALSE(cubit->state().loadingSelectedConversation);
    ASSERT_TRUE(waitUntil([&] { return threadHas(message); }));
    ASSERT_TRUE(waitUntil([&] { return !realtime.subscribers(ChatCubit::getChannel(conversation)).isEmpty(); }))
        << "a conversation opened by id receives its events";

    // An id the backend does not know leaves the current selection unchanged and clears the
    // loading flag.
    await(cubit->selectConversationById(999999));
    EXPECT_EQ(cubit->state().selectedId(), conversation) << "an unknown id leaves the selection";
    EXPECT_FALSE(cubit->state().loadingSelectedConversation);
}

TEST_F(ChatTest, ConcurrentActivationsShareOneConnection) {
    addConversation();
    addConversation();
    // Both activations start before either finishes. The expectations require one realtime
    // connection and one connect-token request between them.
    auto a = cubit->activateConversation(1, false);
    auto b = cubit->activateConversation(2, false);
    await(std::move(a));
    await(std::move(b));
    EXPECT_EQ(realtime.connects().size(), 1);
    EXPECT_EQ(backend.countOf(QStringLiteral("/getChatConnectToken")), 1);
    await(cubit->activateConversations(false));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getChatServiceHost")), 1) << "a connected engine asks nothing more";
}

TEST_F(ChatTest, ActivationsAtTheSameTimeLoadTheConversationsOnce) {
    addConversation();
    auto startUp = cubit->activateConversations(false);
    // This second activation overlaps the first. Only it asks to show loading, and the two share
    // one /getChats request.
    auto pane = cubit->activateConversations(true);
    EXPECT_TRUE(cubit->state().isConversationsLoading) << "the caller that shows loading sees it";
    await(std::move(startUp));
    await(std::move(pane));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getChats")), 1);
    EXPECT_FALSE(cubit->state().isConversationsLoading);
    EXPECT_EQ(cubit->state().conversations.size(), 1);

    // The loads are shared only while one is in flight. A later activation sends a new request.
    await(cubit->activateConversations(false));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getChats")), 2) << "a later activation loads again";
}

TEST_F(ChatTest, ARefusedRefreshTokenSignsOut) {
    addConversation();
    await(cubit->loadConversations(false));
    // Every request now fails to authenticate and cannot be renewed. The load returns empty, the
    // session logs out once, and the engine is reset to a default ChatState.
    backend.expireAccessTokens();
    backend.revokeRefreshTokens();
    EXPECT_TRUE(await(cubit->loadConversations(false)).isEmpty());
    EXPECT_EQ(session.logouts, 1);
    EXPECT_EQ(cubit->state(), ChatState{}) << "signing out resets the engine";
}

}  // namespace
}  // namespace chat_test
