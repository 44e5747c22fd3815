#include <gtest/gtest.h>

#include <QTimeZone>

#include "blocs/chat/chat_state.h"
#include "blocs/chat/chat_state_ops.h"

namespace {

const QDateTime kBase(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());

GetChatMessagesItem message(const QJsonValue &id, int minute, const QString &content = QStringLiteral("m")) {
    GetChatMessagesItemFields f;
    f.id = MessageId(id);
    f.content = content;
    f.createdAt = kBase.addSecs(minute * 60);
    f.conversationId = 1;
    f.messageType = QStringLiteral("text");
    return GetChatMessagesItem(f);
}

GetChatItem conversation(qint64 id, std::optional<int> lastMinute = std::nullopt, bool pinned = false,
                         qint64 unread = 0) {
    GetChatItemFields f;
    f.id = id;
    f.name = QStringLiteral("c%1").arg(id);
    f.isPinned = pinned;
    f.unreadCount = unread;
    f.userParticipants = {100, 101};
    f.clientParticipants = {7, 8};
    if (lastMinute) {
        f.lastMessage = message(id * 1000, *lastMinute);
    }
    return GetChatItem(f);
}

QList<qint64> ids(const QList<GetChatItem> &list) {
    QList<qint64> out;
    for (const GetChatItem &c : list) {
        out.append(c->id);
    }
    return out;
}

TEST(MessageThread, KeepsTimeOrderAcrossChunksAndFindsById) {
    MessageThread thread;
    // Pages arrive newest first, as the backend pages them.
    for (int minute = 399; minute >= 0; --minute) {
        thread = ChatStateOps::addMessage(thread, message(qint64(minute), minute));
    }
    ASSERT_EQ(thread.size(), 400);
    for (qsizetype i = 0; i < thread.size(); ++i) {
        ASSERT_EQ(thread.at(i)->id, MessageId::fromNumber(i));
    }
    EXPECT_EQ(ChatStateOps::addMessage(thread, message(qint64(5), 999)), thread) << "a known id is not added again";
    EXPECT_EQ(thread.positionsOf(MessageId::fromNumber(250)), QList<qsizetype>{250});
    EXPECT_FALSE(thread.containsId(MessageId::fromText(QStringLiteral("250"))));

    const MessageThread edited = thread.replacedAt(250, message(QStringLiteral("temp"), 250, QStringLiteral("x")));
    EXPECT_TRUE(edited.containsId(MessageId::fromText(QStringLiteral("temp"))));
    EXPECT_FALSE(edited.containsId(MessageId::fromNumber(250)));
    EXPECT_TRUE(thread.containsId(MessageId::fromNumber(250))) << "the original value is untouched";

    const MessageThread removed = thread.withoutId(MessageId::fromNumber(0));
    EXPECT_EQ(removed.size(), 399);
    EXPECT_EQ(removed.at(0)->id, MessageId::fromNumber(1));
    const MessageThread late = thread.insertedByTime(message(qint64(10000), 100));
    EXPECT_EQ(late.at(101)->id, MessageId::fromNumber(10000)) << "after the messages of the same time";
}

TEST(MessageThread, TellsHowManyMessagesAtEitherEndItSharesWithAChangedCopy) {
    QList<GetChatMessagesItem> list;
    for (int minute = 0; minute < 400; ++minute) {
        list.append(message(qint64(minute), minute));
    }
    const MessageThread thread = MessageThread::fromList(list);
    EXPECT_EQ(thread.sharedHead(thread), 400);

    const MessageThread edited = thread.replacedAt(200, message(qint64(200), 200, QStringLiteral("edited")));
    EXPECT_GT(edited.sharedHead(thread), 100);
    EXPECT_LE(edited.sharedHead(thread), 200) << "never past the changed message";
    EXPECT_GT(edited.sharedTail(thread), 100);
    EXPECT_LE(edited.sharedTail(thread), 199);

    const MessageThread grown = thread.insertedByTime(message(qint64(400), 400));
    EXPECT_GE(grown.sharedHead(thread), 300);
    EXPECT_EQ(grown.sharedTail(thread), 0);
    EXPECT_EQ(MessageThread::fromList(list).sharedHead(thread), 0) << "equal but not shared";
}

TEST(ConversationMap, ReplacesEntriesAndKeepsTheUnreadTotal) {
    ConversationMap map = ConversationMap::fromList(
        {conversation(1, 1, false, 2), conversation(65, 2, false, 3), conversation(1, 3, false, 5)});
    EXPECT_EQ(map.size(), 2) << "a later duplicate replaces the earlier one";
    EXPECT_EQ(map.totalUnreadCount(), 8);
    const ConversationMap changed = map.inserted(conversation(65, 2, false, 0));
    EXPECT_EQ(changed.totalUnreadCount(), 5);
    EXPECT_EQ(map.totalUnreadCount(), 8);
    EXPECT_EQ(changed.removed(1).ids(), QList<qint64>{65});
    EXPECT_FALSE(changed == map);
    EXPECT_EQ(changed.inserted(conversation(65, 2, false, 3)), map);
}

TEST(ChatState, DerivedViews) {
    ChatState state;
    state.conversations =
        ConversationMap::fromList({conversation(1, 5), conversation(2, std::nullopt, true), conversation(3, 9, true),
                                   conversation(4, std::nullopt), conversation(5, 7, false, 4)});
    EXPECT_EQ(ids(state.sortedConversations()), (QList<qint64>{3, 2, 5, 1, 4}))
        << "pinned first, newest first, no last message last";
    EXPECT_EQ(state.totalUnreadCount(), 4);

    state.messageSearchActive = true;
    EXPECT_FALSE(state.currentSearchHighlightId().has_value());
    state.messageSearchResults = {QJsonObject{{QStringLiteral("id"), 11}}, QJsonObject{{QStringLiteral("id"), 12}}};
    state.messageSearchCurrentIndex = 1;
    EXPECT_EQ(state.currentSearchHighlightId(), 12);

    state.selectedConversationMessages = MessageThread::fromList({message(qint64(1), 1), message(qint64(2), 2)});
    EXPECT_EQ(state.uiConversationMessages().first()->id, MessageId::fromNumber(2));
}

TEST(ChatState, PresenceText) {
    const auto translate = [](const QString &key) { return key.toUpper(); };
    ChatState state;
    GetChatItem group = conversation(1).with([](GetChatItemFields &f) {
        f.isGroup = true;
        f.userParticipants = {100, 101, 102};
    });
    state.selectedConversation = group;
    EXPECT_EQ(state.currentChatUserActivity(translate, 7), QStringLiteral("OFFLINE"));
    for (const qint64 agent : {100, 101, 102}) {
        state.activeParticipantMap.insert(presenceKey(agent, QStringLiteral("agent")),
                                          {QStringLiteral("agent"), QStringLiteral("a"), {}, agent, agent != 102});
    }
    EXPECT_EQ(state.currentChatUserActivity(translate, 7), QStringLiteral("2 ONLINE"));

    state.selectedConversation = conversation(2).with([](GetChatItemFields &f) {
        f.userParticipants = {102};
        f.clientParticipants = {7};
    });
    EXPECT_EQ(state.currentChatUserActivity(translate, 7), QStringLiteral("OFFLINE")) << "the one agent is inactive";
}

// The server's echo of an own message takes the temporary message's place.
TEST(ChatStateOps, EchoReplacesTheTemporaryMessageInPlace) {
    ChatState state;
    state.selectedConversation = conversation(1);
    const GetChatMessagesItem temporary = message(QStringLiteral("1700000000123"), 5, QStringLiteral("hello"));
    state.selectedConversationMessages =
        MessageThread::fromList({message(qint64(1), 1), temporary, message(qint64(3), 6)});
    state.conversations =
        ConversationMap::fromList({conversation(1).with([&](GetChatItemFields &f) { f.lastMessage = temporary; })});

    const GetChatMessagesItem server = message(qint64(555), 5, QStringLiteral("hello"));
    const ChatMessageStatus status{555, false, true, 100, std::nullopt, std::nullopt, std::nullopt};
    const ChatState next =
        ChatStateOps::updateTempMessageId(state, 555, {status}, server, QStringLiteral("1700000000123"), 7);
    ASSERT_EQ(next.selectedConversationMessages.size(), 3);
    const GetChatMessagesItem &replaced = next.selectedConversationMessages.at(1);
    EXPECT_EQ(replaced->id, MessageId::fromNumber(555));
    EXPECT_TRUE(replaced->agentsReadDeliveredMap.value(QStringLiteral("100")).isDelivered);
    EXPECT_EQ((*(*next.conversations.find(1))->lastMessage)->id, MessageId::fromNumber(555));

    EXPECT_EQ(ChatStateOps::updateTempMessageId(state, 556, {}, server, QStringLiteral("other"), 7), state)
        << "an echo without its temporary message changes nothing";
}

TEST(ChatStateOps, AnEditOfAnOlderMessageKeepsTheLastMessage) {
    ChatState state;
    state.conversations = ConversationMap::fromList({conversation(1, 9)});  // last message id 1000
    const QDateTime now = kBase.addDays(1);
    const ChatState older =
        ChatStateOps::updateConversationLastMessage(state, 1, QStringLiteral("edited"), 999, std::nullopt, false, now);
    EXPECT_EQ(older, state);
    const ChatState newest =
        ChatStateOps::updateConversationLastMessage(state, 1, QStringLiteral("edited"), 1000, std::nullopt, false, now);
    const GetChatMessagesItem &last = *(*newest.conversations.find(1))->lastMessage;
    EXPECT_EQ(last->content, QStringLiteral("edited"));
    EXPECT_TRUE(last->isEdited);
    EXPECT_EQ(last->editedAt, now);
}

TEST(ChatStateOps, ReadReceiptsOfTheOpenThread) {
    ChatState state;
    state.selectedConversation = conversation(1);
    state.selectedConversationMessages = MessageThread::fromList({message(qint64(1000), 1), message(qint64(2), 2)});
    state.conversations = ConversationMap::fromList({conversation(1, 1)});
    const ChatMessageStatus status{1000, true, true, 100, std::nullopt, kBase, kBase};
    const ChatState next = ChatStateOps::markCurrentConversationMessagesAsRead(state, 1, {status});
    next.selectedConversationMessages.forEach([](const GetChatMessagesItem &m) { EXPECT_TRUE(m->isRead); });
    const GetChatMessagesItem &last = *(*next.conversations.find(1))->lastMessage;
    EXPECT_TRUE(last->isRead) << "the last message follows its copy in the thread";
    EXPECT_TRUE(last->agentsReadDeliveredMap.value(QStringLiteral("100")).isRead);
    EXPECT_FALSE(last->agentsReadDeliveredMap.value(QStringLiteral("100")).readAt.has_value()) << "no dates";
}

}  // namespace
