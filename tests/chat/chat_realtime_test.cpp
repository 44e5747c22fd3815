/*
 * Tests how the engine handles each realtime event on the conversation channels. It covers typing,
 * edits, deletions, read receipts, reactions, new messages and notifications, logging at the
 * default level, recovery after a server restart, read marking under focus and mute, malformed
 * payloads, call events, typing expiry, and signing out and in again. ChatEventsTest sets up two
 * conversations. "Open" is selected and its two agent messages are loaded. "Other" is a group with
 * one message. publishAndSettle makes negative checks possible: it publishes a typing marker on
 * the same channel and waits for the marker's effect. The derived fixtures shorten typingExpiry in
 * their constructors, before SetUp builds the cubit.
 */
#include "chat_fixture.h"

#include "realtime/client.h"

namespace chat_test {
namespace {

const QString kAgentType = QStringLiteral("agent");

// If a key appears twice, QJsonObject::insert keeps the later value.
QJsonObject obj(std::initializer_list<std::pair<QString, QJsonValue>> members) {
    QJsonObject o;
    for (const auto &[key, value] : members) {
        o.insert(key, value);
    }
    return o;
}

// Each event of the conversation channels, with its guard and its effect.
class ChatEventsTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        open = addConversation(QStringLiteral("Open"));
        other = addConversation(QStringLiteral("Other"), true);
        first = backend.addAgentMessage(open, agentId, QStringLiteral("first"));
        latest = backend.addAgentMessage(open, agentId, QStringLiteral("latest"));
        // This message makes "Other" have a last message, which the read-receipt and notification
        // tests depend on.
        backend.addAgentMessage(other, agentId, QStringLiteral("elsewhere"));
        activate();
        select(open);
        await(cubit->loadMessages());
        // Both messages of "Open" must be loaded. The tests address them as index 0 (first) and
        // index 1 (latest).
        ASSERT_EQ(cubit->state().selectedConversationMessages.size(), 2);
    }

    // Publishes, then a marker on the same channel: once the marker's effect shows, the
    // event before it has been handled.
    void publishAndSettle(qint64 conversationId, const QString &event, const QJsonObject &data) {
        publish(conversationId, event, data);
        settle(conversationId);
    }
    // Each call gets a fresh marker number, and the notice's agent id is derived from it, so the
    // wait matches only this call's notice. A second notice without an agent id then clears the
    // entry. This leaves the conversation's typing entry empty, as it was before.
    void settle(qint64 conversationId) {
        const qint64 marker = ++markers;
        publish(conversationId, QStringLiteral("typing"),
                obj({{QStringLiteral("conversationId"), conversationId},
                     {QStringLiteral("agentId"), 900000 + marker},
                     {QStringLiteral("isTyping"), true}}));
        ASSERT_TRUE(waitUntil([&] {
            const auto typing = cubit->state().typingMap.constFind(conversationId);
            return typing != cubit->state().typingMap.cend() && typing->id == 900000 + marker;
        }));
        publish(conversationId, QStringLiteral("typing"),
                obj({{QStringLiteral("conversationId"), conversationId}, {QStringLiteral("isTyping"), false}}));
        ASSERT_TRUE(waitUntil([&] { return !cubit->state().typingMap.contains(conversationId); }));
    }

    const GetChatMessagesItem &lastOf(qint64 conversationId) const {
        // Assumes the conversation is in the list and has a last message.
        return *(*cubit->state().conversations.find(conversationId))->lastMessage;
    }

    qint64 open = 0;
    qint64 other = 0;
    qint64 first = 0;
    qint64 latest = 0;
    qint64 markers = 0;
};

TEST_F(ChatEventsTest, TypingFromAgentsShowsAndOwnTypingIsIgnored) {
    // The conversation id is sent as a string here and is still accepted.
    publish(open, QStringLiteral("typing"),
            obj({{QStringLiteral("conversationId"), QString::number(open)},
                 {QStringLiteral("agentId"), agentId},
                 {QStringLiteral("agentName"), QStringLiteral("Agnes")},
                 {QStringLiteral("type"), kAgentType},
                 {QStringLiteral("isTyping"), true}}));
    ASSERT_TRUE(waitUntil([&] { return cubit->state().typingMap.contains(open); }));
    const TypingState typing = cubit->state().typingMap.value(open);
    EXPECT_EQ(typing.id, agentId);
    EXPECT_EQ(typing.name, QStringLiteral("Agnes"));
    EXPECT_EQ(typing.type, kAgentType);

    // The string "true" does not count as typing, so this notice clears the entry.
    publish(open, QStringLiteral("typing"),
            obj({{QStringLiteral("conversationId"), open}, {QStringLiteral("isTyping"), QStringLiteral("true")}}));
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().typingMap.contains(open); }))
        << "only the JSON value true counts as typing";

    // A notice from the client itself is ignored. The marker is needed because an absence cannot
    // be waited for.
    publishAndSettle(other, QStringLiteral("typing"),
                     obj({{QStringLiteral("conversationId"), other},
                          {QStringLiteral("clientId"), clientId},
                          {QStringLiteral("isTyping"), true}}));
    EXPECT_FALSE(cubit->state().typingMap.contains(other));
}

TEST_F(ChatEventsTest, AgentEditsAndDeletionsOnlyAndLastMessageOnlyForItsOwnEdit) {
    // An edit made by the client is ignored, so the content stays "first".
    publishAndSettle(open, QStringLiteral("message_edited"),
                     obj({{QStringLiteral("conversationId"), open},
                          {QStringLiteral("messageId"), first},
                          {QStringLiteral("content"), QStringLiteral("by client")},
                          {QStringLiteral("editedBy"), QStringLiteral("client")}}));
    EXPECT_EQ(cubit->state().selectedConversationMessages.at(0)->content, QStringLiteral("first"));

    publishAndSettle(open, QStringLiteral("message_edited"),
                     obj({{QStringLiteral("conversationId"), open},
                          {QStringLiteral("messageId"), first},
                          {QStringLiteral("content"), QStringLiteral("first, edited")},
                          {QStringLiteral("editedBy"), QStringLiteral("agent")}}));
    EXPECT_EQ(cubit->state().selectedConversationMessages.at(0)->content, QStringLiteral("first, edited"));
    EXPECT_TRUE(cubit->state().selectedConversationMessages.at(0)->isEdited);
    // An edit to the older message leaves the conversation's last message as it was.
    EXPECT_EQ(lastOf(open)->content, QStringLiteral("latest")) << "an older message's edit leaves the last message";

    publishAndSettle(open, QStringLiteral("message_edited"),
                     obj({{QStringLiteral("conversationId"), open},
                          {QStringLiteral("messageId"), latest},
                          {QStringLiteral("content"), QStringLiteral("latest, edited")},
                          {QStringLiteral("editedBy"), QStringLiteral("agent")}}));
    EXPECT_EQ(lastOf(open)->content, QStringLiteral("latest, edited"));

    // The deletion payload carries the new last message: the stored JSON of the first message. The
    // expectations require the list to take it.
    const QJsonObject newLast = backend.store().messageJson(backend.store().messages.value(first));
    publishAndSettle(open, QStringLiteral("message_deleted"),
                     obj({{QStringLiteral("conversationId"), open},
                          {QStringLiteral("messageId"), latest},
                          {QStringLiteral("deletedBy"), QStringLiteral("agent")},
                          {QStringLiteral("lastMessage"), newLast}}));
    EXPECT_FALSE(threadHas(latest));
    EXPECT_EQ(lastOf(open)->id, MessageId::fromNumber(first));
}

TEST_F(ChatEventsTest, ReadReceiptsReactionsAndTheServerEcho) {
    const MessageThread before = cubit->state().selectedConversationMessages;
    // A read event for a conversation that is not open only marks that conversation's last
    // message, and the open thread is left exactly as it was.
    publishAndSettle(
        other, QStringLiteral("message_read"),
        obj({{QStringLiteral("conversationId"), other}, {QStringLiteral("readBy"), QStringLiteral("agent")}}));
    EXPECT_TRUE(lastOf(other)->isRead) << "another conversation: only its last message";
    EXPECT_EQ(cubit->state().selectedConversationMessages, before);

    // One status per message, naming the agent it belongs to. It updates both the message's read
    // flag and that agent's entry in the receipt map.
    const QJsonArray statuses{obj({{QStringLiteral("messageId"), latest},
                                   {QStringLiteral("isRead"), true},
                                   {QStringLiteral("isDelivered"), true},
                                   {QStringLiteral("recipientAgentId"), agentId}})};
    publishAndSettle(open, QStringLiteral("message_read"),
                     obj({{QStringLiteral("conversationId"), open},
                          {QStringLiteral("readBy"), QStringLiteral("agent")},
                          {QStringLiteral("messagesStatus"), statuses}}));
    EXPECT_TRUE(cubit->state().selectedConversationMessages.at(1)->isRead);
    EXPECT_TRUE(cubit->state()
                    .selectedConversationMessages.at(1)
                    ->agentsReadDeliveredMap.value(QString::number(agentId))
                    .isRead);

    publishAndSettle(open, QStringLiteral("message_reaction_updated"),
                     obj({{QStringLiteral("conversationId"), open},
                          {QStringLiteral("messageId"), first},
                          {QStringLiteral("reactionsMap"),
                           obj({{QStringLiteral("\U0001F44D"), obj({{QStringLiteral("count"), 2}})}})}}));
    EXPECT_EQ(cubit->state().selectedConversationMessages.at(0)->reactionsMap.value(QStringLiteral("\U0001F44D")).count,
              2);
}

TEST_F(ChatEventsTest, AnAgentMessageJoinsTheOpenThreadOrNotifiesForAnotherConversation) {
    const qint64 mine = agentSends(open, QStringLiteral("to the open thread"));
    // A message for the open thread joins it and also posts a notification, since the fixture's
    // focus is not set to focused.
    ASSERT_TRUE(waitUntil([&] { return threadHas(mine) && notifications.posted.size() == 1; }));
    EXPECT_EQ(cubit->state().newMessage.value()->id, MessageId::fromNumber(mine));

    const qint64 elsewhere = agentSends(other, QStringLiteral("secret words"));
    ASSERT_TRUE(waitUntil([&] { return notifications.posted.size() == 2; }));
    EXPECT_FALSE(threadHas(elsewhere)) << "the open thread stays as it is";
    const FakeNotifications::Posted &posted = notifications.posted.last();
    EXPECT_EQ(posted.title, QStringLiteral("Other")) << "a group is titled with its name";
    // The body is the sender's name, a colon and the text. The data carries the conversation id as
    // a string.
    EXPECT_EQ(posted.body, QStringLiteral("Agnes Agent: secret words"));
    EXPECT_EQ(posted.data.value(QStringLiteral("eventType")).toString(), QStringLiteral("chat"));
    EXPECT_EQ(posted.data.value(QStringLiteral("conversationId")).toString(), QString::number(other));
    EXPECT_EQ(lastOf(other)->id, MessageId::fromNumber(elsewhere)) << "the conversation was refreshed";
    // Debug lines for events are switched on by the fixture. They name the event, but no line may
    // contain the message text.
    EXPECT_TRUE(logLines.filter(QStringLiteral("Received event: message_sent")).size() >= 2)
        << "the per-event lines were written, and hold no message text";
    for (const QString &line : std::as_const(logLines)) {
        EXPECT_FALSE(line.contains(QStringLiteral("secret words"))) << qPrintable(line);
    }
}

// A busy session receives thousands of events: at the default level they leave no line
// each, neither in the logger nor on Qt's message output.
TEST_F(ChatEventsTest, EventsWriteNoLinePerEventAtTheDefaultLevel) {
    // Resetting the filter rules turns the debug lines for events off again. logLines is cleared
    // so that only this test's lines are counted.
    QLoggingCategory::setFilterRules(QString());
    logLines.clear();
    agentSends(other, QStringLiteral("one"));
    ASSERT_TRUE(waitUntil([&] { return notifications.posted.size() == 1; }));
    for (int i = 0; i < 5; ++i) {
        // Each pass also publishes two typing markers, so these are a dozen or so events that must
        // leave no line.
        publishAndSettle(open, QStringLiteral("message_reaction_updated"),
                         obj({{QStringLiteral("conversationId"), open},
                              {QStringLiteral("messageId"), first},
                              {QStringLiteral("reactionsMap"), obj({})}}));
    }
    EXPECT_EQ(logLines, QStringList());
}

// Events published while the connection was down come back with the resubscribe;
// where the server can no longer send them, the affected conversations and the
// open thread are loaded again from the backend.
TEST_F(ChatEventsTest, EventsMissedWhileDisconnectedAreRecoveredOrReloaded) {
    // The server listens again on the same port, so the client reconnects to the same URL.
    // restartServer closes the server, waits until the client is no longer connected, runs the
    // step for the downtime, and then listens again.
    const quint16 port = realtime.port();
    const auto restartServer = [&](const std::function<void()> &whileDown) {
        realtime.close();
        ASSERT_TRUE(waitUntil([&] { return cubit->realtimeClient()->state() != ::realtime::ClientState::Connected; }));
        whileDown();
        ASSERT_TRUE(realtime.listen(port));
    };

    qint64 kept = 0;
    // The channel history is kept, so the message published while the server was down is delivered
    // with the resubscribe.
    restartServer([&] { kept = agentSends(open, QStringLiteral("sent while away")); });
    ASSERT_TRUE(waitUntil([&] { return threadHas(kept); }));

    qint64 lostInOpen = 0;
    qint64 lostInOther = 0;
    restartServer([&] {
        // Both channels' histories are wiped and the messages are only stored, not published. The
        // engine can recover them only by reloading from the backend.
        realtime.resetHistory(ChatCubit::getChannel(open));
        realtime.resetHistory(ChatCubit::getChannel(other));
        lostInOpen = backend.addAgentMessage(open, agentId, QStringLiteral("lost with the history"));
        lostInOther = backend.addAgentMessage(other, agentId, QStringLiteral("lost elsewhere"));
    });
    // The reloads of the two conversations and of the thread end in any order.
    ASSERT_TRUE(waitUntil([&] {
        return threadHas(lostInOpen) && lastOf(other)->id == MessageId::fromNumber(lostInOther) &&
               lastOf(open)->id == MessageId::fromNumber(lostInOpen);
    }));
    EXPECT_EQ(cubit->state().selectedConversationMessages.size(), 4);  // first, latest, kept, lost: once each
}

TEST_F(ChatEventsTest, ReadMarkingNeedsTheOpenScreenAndTheFocusAndMutedConversationsStayQuiet) {
    // Read marking also needs the chat screen to be open. The screen is marked open so that focus
    // is the only remaining condition.
    cubit->isChatScreenOpen = true;
    const int marked = backend.countOf(QStringLiteral("/markMessagesAsRead"));
    // While unfocused, the message is notified but not marked read.
    agentSends(open, QStringLiteral("unfocused"));
    ASSERT_TRUE(waitUntil([&] { return notifications.posted.size() == 1; }));
    EXPECT_EQ(backend.countOf(QStringLiteral("/markMessagesAsRead")), marked) << "not read while unfocused";

    // The focus is asked before marking read and again before notifying.
    focus.focused = true;
    int asked = focus.asked;
    agentSends(open, QStringLiteral("focused"));
    ASSERT_TRUE(waitUntil([&] { return focus.asked == asked + 2; }));
    EXPECT_EQ(backend.countOf(QStringLiteral("/markMessagesAsRead")), marked + 1);
    EXPECT_EQ(notifications.posted.size(), 1) << "no notification while focused";

    focus.focused = false;
    await(cubit->toggleMute(other));
    ASSERT_TRUE((*cubit->state().conversations.find(other))->isMuted);
    asked = focus.asked;
    agentSends(other, QStringLiteral("muted"));
    // For the muted conversation, the focus is asked only once and nothing is posted.
    ASSERT_TRUE(waitUntil([&] { return focus.asked == asked + 1; }));
    EXPECT_EQ(notifications.posted.size(), 1) << "a muted conversation posts nothing";

    // A failing focus query is treated as unfocused, so the message is notified.
    focus.fails = true;
    agentSends(open, QStringLiteral("focus query fails"));
    ASSERT_TRUE(waitUntil([&] { return notifications.posted.size() == 2; })) << "a failing query counts as unfocused";
}

TEST_F(ChatEventsTest, GarbageAndForeignPayloadsAreDroppedWithoutStoppingTheChannel) {
    // These payloads must all be dropped: bytes that are not JSON, a JSON array, a message_sent
    // without message fields, an edit that names another conversation than its channel, and an
    // edit with a conversation id that is not a number.
    publishRaw(open, QByteArray("\xff\xfe not json"));
    publishRaw(open, QByteArray("[1, 2]"));
    publish(open, QStringLiteral("message_sent"), obj({{QStringLiteral("conversationId"), open}}));  // not a message
    publish(open, QStringLiteral("message_edited"),
            obj({{QStringLiteral("conversationId"), other},
                 {QStringLiteral("messageId"), first},
                 {QStringLiteral("content"), QStringLiteral("forged")},
                 {QStringLiteral("editedBy"), QStringLiteral("agent")}}));
    publish(open, QStringLiteral("message_edited"),
            obj({{QStringLiteral("conversationId"), QStringLiteral("not a number")},
                 {QStringLiteral("messageId"), first},
                 {QStringLiteral("content"), QStringLiteral("forged")},
                 {QStringLiteral("editedBy"), QStringLiteral("agent")}}));
    // Handling on the channel goes on, and the later message arrives while the first message keeps
    // its content.
    const qint64 later = agentSends(open, QStringLiteral("still flowing"));
    ASSERT_TRUE(waitUntil([&] { return threadHas(later); }));
    EXPECT_EQ(cubit->state().selectedConversationMessages.at(0)->content, QStringLiteral("first"));

    // A payload with no conversation id is applied to the conversation of the channel it came on.
    publishAndSettle(open, QStringLiteral("message_edited"),
                     obj({{QStringLiteral("messageId"), first},
                          {QStringLiteral("content"), QStringLiteral("no id named")},
                          {QStringLiteral("editedBy"), QStringLiteral("agent")}}));
    EXPECT_EQ(cubit->state().selectedConversationMessages.at(0)->content, QStringLiteral("no id named"))
        << "a payload that names no conversation keeps working on its channel";
}

TEST_F(ChatEventsTest, CallEventsReachTheCallEngine) {
    const QJsonObject call = obj({{QStringLiteral("state"), QStringLiteral("new")},
                                  {QStringLiteral("uuid"), QStringLiteral("c-1")},
                                  {QStringLiteral("conversationId"), QString::number(open)},
                                  {QStringLiteral("callPin"), QStringLiteral("4711")}});
    // The incoming call is handed to the call engine together with one "screen allowed" flag of
    // true.
    publishAndSettle(open, QStringLiteral("incoming_call"), call);
    ASSERT_EQ(calls.incoming.size(), 1);
    EXPECT_EQ(calls.incoming.first().value(QStringLiteral("uuid")).toString(), QStringLiteral("c-1"));
    EXPECT_EQ(calls.screenAllowed, QList<bool>{true});

    // end_duplicate has no effect unless the call engine reports ringing.
    publishAndSettle(open, QStringLiteral("end_duplicate"), {});
    EXPECT_TRUE(calls.ended.isEmpty()) << "not ringing";
    calls.ringing = true;
    calls.local = true;
    publishAndSettle(open, QStringLiteral("end_duplicate"), {});
    calls.ringing = false;
    calls.local = false;
    publishAndSettle(open, QStringLiteral("call_ended"), {});
    // The recorded pairs are the ringing-and-local case, then call_ended with both flags false.
    EXPECT_EQ(calls.ended, (QList<std::pair<bool, bool>>{{true, false}, {false, false}}));
    // The call PIN in the payload must appear in no log line.
    for (const QString &line : std::as_const(logLines)) {
        EXPECT_FALSE(line.contains(QStringLiteral("4711"))) << "the PIN never reaches the log: " << qPrintable(line);
    }
}

class TypingExpiryTest : public ChatEventsTest {
protected:
    TypingExpiryTest() { typingExpiry = 300ms; }
};

TEST_F(TypingExpiryTest, TypingEndsOnItsOwnAndNotAfterClose) {
    publish(open, QStringLiteral("typing"),
            obj({{QStringLiteral("conversationId"), open},
                 {QStringLiteral("agentId"), agentId},
                 {QStringLiteral("isTyping"), true}}));
    ASSERT_TRUE(waitUntil([&] { return cubit->state().typingMap.contains(open); }));
    // With the 300 ms expiry, the notice lapses without any further event. The 5 s timeout only
    // bounds the wait.
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().typingMap.contains(open); }, 5s));

    publish(open, QStringLiteral("typing"),
            obj({{QStringLiteral("conversationId"), open},
                 {QStringLiteral("agentId"), agentId},
                 {QStringLiteral("isTyping"), true}}));
    ASSERT_TRUE(waitUntil([&] { return cubit->state().typingMap.contains(open); }));
    // After close, the 600 ms spin is longer than the expiry, yet the entry stays, because a
    // closed engine emits no more state.
    cubit->close();
    testing_support::spin(600ms);
    EXPECT_TRUE(cubit->state().typingMap.contains(open)) << "a closed engine emits nothing more";
}

class StaggeredTypingTest : public ChatEventsTest {
protected:
    StaggeredTypingTest() { typingExpiry = 1s; }
    void startTyping(qint64 conversationId) {
        publish(conversationId, QStringLiteral("typing"),
                obj({{QStringLiteral("conversationId"), conversationId},
                     {QStringLiteral("agentId"), agentId},
                     {QStringLiteral("isTyping"), true}}));
        ASSERT_TRUE(waitUntil([&] { return cubit->state().typingMap.contains(conversationId); }));
    }
};

// Each conversation's notice lapses on its own clock, however many are typing at once.
TEST_F(StaggeredTypingTest, EachConversationLapsesOnItsOwn) {
    // With a 1 s expiry, "Open" starts first and "Other" about 500 ms later. When "Open" lapses,
    // "Other" still has about half its time left.
    startTyping(open);
    testing_support::spin(500ms);
    startTyping(other);
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().typingMap.contains(open); }, 5s));
    EXPECT_TRUE(cubit->state().typingMap.contains(other)) << "the later notice has time left";
    EXPECT_TRUE(waitUntil([&] { return !cubit->state().typingMap.contains(other); }, 5s));
}

// The user signs out and in within one run: nothing of the first session survives,
// and live events flow again.
TEST_F(ChatTest, SignOutClearsEverythingAndTheNextSignInIsLiveAgain) {
    const qint64 conversation = addConversation();
    activate();
    select(conversation);
    QPointer<realtime::Client> firstClient = cubit->realtimeClient();
    ASSERT_TRUE(firstClient);

    // Signing out resets the state and drops the channel subscription at once.
    session.signOut();
    EXPECT_EQ(cubit->state(), ChatState{});
    EXPECT_FALSE(cubit->hasSubscription(ChatCubit::getChannel(conversation)));
    ASSERT_TRUE(waitUntil([&] {
        // The old client is released later through a deferred delete. The posted deferred deletes
        // are run inside the wait, so the QPointer can become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return firstClient.isNull();
    })) << "the old connection is closed and dropped";
    ASSERT_TRUE(waitUntil([&] { return realtime.subscribers(ChatCubit::getChannel(conversation)).isEmpty(); }));

    // Signing in again connects a new client. After activating and selecting again, a new agent
    // message reaches the thread.
    session.signIn(clientId);
    ASSERT_TRUE(waitUntil([&] { return cubit->realtimeClient() != nullptr; })) << "signing in connects again";
    activate();
    select(conversation);
    const qint64 fresh = agentSends(conversation, QStringLiteral("welcome back"));
    ASSERT_TRUE(waitUntil([&] { return threadHas(fresh); }));
}

}  // namespace
}  // namespace chat_test
