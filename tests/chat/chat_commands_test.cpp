/*
 * Tests the chat engine's commands against the fake backend: sending with its temporary message
 * and the server echo, attachments, failed sends and their rollback, optimistic mute and pin,
 * message search, and edit, delete, react and typing. Before each test, ChatCommandsTest opens one
 * conversation that holds one agent message and loads its thread, so that message is always at
 * index 0. The helpers only read the cubit's state. temporaryMessage looks for a message with a
 * text-kind id, which is how these tests recognise a message the server has not yet confirmed.
 * stored returns the conversation's entry in the list.
 */
#include "chat_fixture.h"

#include <QTemporaryDir>

namespace chat_test {
namespace {

class ChatCommandsTest : public ChatTest {
protected:
    // The agent message is stored before activate so that the list load already sees it. select
    // comes before loadMessages because loadMessages pages the selected thread.
    void SetUp() override {
        ChatTest::SetUp();
        conversation = addConversation();
        backend.addAgentMessage(conversation, agentId, QStringLiteral("hello"));
        activate();
        select(conversation);
        await(cubit->loadMessages());
    }

    // Visits the whole thread. If several messages have text-kind ids, the last one visited wins.
    // If none does, the result is nullopt.
    std::optional<GetChatMessagesItem> temporaryMessage() const {
        std::optional<GetChatMessagesItem> found;
        cubit->state().selectedConversationMessages.forEach([&](const GetChatMessagesItem &m) {
            if (m->id.kind() == MessageId::Kind::text) {
                found = m;
            }
        });
        return found;
    }

    // Dereferences the lookup directly, so the conversation must already be in the state's list.
    const GetChatItem &stored() const { return *cubit->state().conversations.find(conversation); }

    qint64 conversation = 0;
};

TEST_F(ChatCommandsTest, TheServerEchoReplacesTheTemporaryMessageInPlace) {
    // The send is not awaited yet. What follows checks the state while the request is still in
    // flight.
    auto sending = cubit->sendChatMessage(QStringLiteral("my words"), conversation, std::nullopt, std::nullopt);
    const std::optional<GetChatMessagesItem> temporary = temporaryMessage();
    ASSERT_TRUE(temporary.has_value()) << "shown at once";
    EXPECT_EQ((*temporary)->messageType, QStringLiteral("text"));
    EXPECT_EQ((*temporary)->media, QList<GetChatMessagesItemMedia>());
    // The placeholder receipt is keyed by the agent id written as a decimal string.
    EXPECT_TRUE((*temporary)->agentsReadDeliveredMap.contains(QString::number(agentId))) << "receipt placeholder";
    // The list entry's last message already points at the temporary message before the server
    // answers.
    EXPECT_EQ((*stored()->lastMessage)->id, (*temporary)->id);

    await(std::move(sending));
    // The temporary message may still be present when the send returns, so the test polls until it
    // has been replaced.
    ASSERT_TRUE(waitUntil([&] { return !temporaryMessage(); }));
    const MessageThread &thread = cubit->state().selectedConversationMessages;
    // Two messages are expected: the initial "hello" plus the echo. Two, not three, means the echo
    // replaced the temporary message rather than being added next to it.
    ASSERT_EQ(thread.size(), 2);
    EXPECT_EQ(thread.at(1)->content, QStringLiteral("my words"));
    EXPECT_EQ(thread.at(1)->id.kind(), MessageId::Kind::number);
    EXPECT_EQ((*stored()->lastMessage)->id, thread.at(1)->id);
    EXPECT_TRUE(notifications.posted.isEmpty()) << "the own echo posts nothing";

    // With no files and no extra arguments, the form carries exactly three fields, in this order.
    const LoggedRequest request = backend.requestsTo(QStringLiteral("/sendChatMessage")).first();
    QStringList fields;
    for (const auto &[key, value] : request.formFields()) {
        fields.append(key);
    }
    EXPECT_EQ(fields,
              (QStringList{QStringLiteral("conversationId"), QStringLiteral("content"), QStringLiteral("tempId")}));
    // The tempId field equals the temporary message's text id. This is the value the echo is
    // matched against.
    EXPECT_EQ(request.formFields().at(2).second, (*temporary)->id.text());
}

TEST_F(ChatCommandsTest, AttachmentsGoOutAsFileParts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The extension is unknown on purpose, so the engine falls back to a generic MIME type and the
    // "other" media type.
    const QString path = dir.filePath(QStringLiteral("notes.unknownext"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    // The text is empty and the message goes out as a media message. The file is referenced by its
    // local path and display name.
    auto sending = cubit->sendChatMessage(QString(), conversation, QList<OutgoingChatFile>{{path, "notes.unknownext"}},
                                          std::nullopt, QStringLiteral("see this"));
    const std::optional<GetChatMessagesItem> temporary = temporaryMessage();
    ASSERT_TRUE(temporary.has_value());
    EXPECT_EQ((*temporary)->messageType, QStringLiteral("media"));
    // media is optional here, so the size check also ensures it is set before first() is used.
    ASSERT_EQ((*temporary)->media->size(), 1);
    EXPECT_EQ((*temporary)->media->first().mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ((*temporary)->media->first().type, QStringLiteral("other"));
    EXPECT_EQ((*temporary)->media->first().localPath, path);
    await(std::move(sending));
    const LoggedRequest request = backend.requestsTo(QStringLiteral("/sendChatMessage")).first();
    ASSERT_EQ(request.formFiles().size(), 1);
    // The bytes written to the file above travel unchanged as the request's only file part.
    EXPECT_EQ(request.formFiles().first().body, QByteArray("abc"));
}

// A failed send is taken back from the state as it is then: what arrived meanwhile stays.
TEST_F(ChatCommandsTest, AFailedSendIsRolledBackAndKeepsWhatArrivedMeanwhile) {
    const GetChatMessagesItem before = *stored()->lastMessage;
    // The 800 ms delay keeps the send pending long enough for an agent message to arrive before
    // the failure comes back.
    backend.delayReplies(QStringLiteral("/sendChatMessage"), 800ms);
    backend.failWithMessage(QStringLiteral("/sendChatMessage"), 500, QStringLiteral("storage full"));
    auto sending = cubit->sendChatMessage(QStringLiteral("lost"), conversation, std::nullopt, std::nullopt);
    ASSERT_TRUE(temporaryMessage().has_value());
    const qint64 meanwhile = agentSends(conversation, QStringLiteral("arrived meanwhile"));
    // The meanwhile message has to be in the thread before the send fails, so the rollback runs
    // against a state that already contains it.
    ASSERT_TRUE(waitUntil([&] { return threadHas(meanwhile); }));

    await(std::move(sending));
    EXPECT_FALSE(temporaryMessage().has_value());
    EXPECT_TRUE(threadHas(meanwhile));
    // Two messages remain: the initial "hello" and the one that arrived meanwhile. The temporary
    // message is gone.
    EXPECT_EQ(cubit->state().selectedConversationMessages.size(), 2);
    EXPECT_NE((*stored()->lastMessage)->id.kind(), MessageId::Kind::text) << "the list does not show it as sent";
    ASSERT_EQ(session.notified.size(), 1) << "the user is told";
    Q_UNUSED(before);
}

TEST_F(ChatCommandsTest, AFailedSendRestoresTheEarlierLastMessage) {
    const MessageId before = (*stored()->lastMessage)->id;
    // Without a delay the failure comes back straight away. The list's last message must return to
    // what it was before the temporary message replaced it.
    backend.failWithMessage(QStringLiteral("/sendChatMessage"), 400, QStringLiteral("too long"));
    await(cubit->sendChatMessage(QStringLiteral("lost"), conversation, std::nullopt, std::nullopt));
    EXPECT_EQ((*stored()->lastMessage)->id, before);
    EXPECT_FALSE(temporaryMessage().has_value());
}

// However a send fails, while the user stays signed in: the thread is as before, the
// temporary message came and went once, and the user is told once.
struct FailedSendCase {
    const char *name;
    void (*arrange)(FakeBackend &backend);
    // When set, the send names a file path that cannot be read.
    bool withUnreadableFile;
    // Whether the temporary message is expected to appear at all. An unreadable attachment fails
    // before anything is shown.
    bool showsTemporary;
};

class FailedSendTest : public ChatCommandsTest, public ::testing::WithParamInterface<FailedSendCase> {};

TEST_P(FailedSendTest, LeavesTheThreadAsBeforeAndTellsTheUserOnce) {
    GetParam().arrange(backend);
    QList<MessageId> before;
    cubit->state().selectedConversationMessages.forEach([&](const GetChatMessagesItem &m) { before.append(m->id); });
    const MessageId lastBefore = (*stored()->lastMessage)->id;
    int shown = 0;
    int takenBack = 0;
    bool showing = false;
    // Counts transitions on every state change. A change from no temporary to temporary counts as
    // shown; a change from temporary to none counts as taken back. The ids in the thread are
    // compared before and after, in order.
    QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] {
        const bool now = temporaryMessage().has_value();
        shown += (now && !showing) ? 1 : 0;
        takenBack += (!now && showing) ? 1 : 0;
        showing = now;
    });
    std::optional<QList<OutgoingChatFile>> files;
    if (GetParam().withUnreadableFile) {
        files = QList<OutgoingChatFile>{{QStringLiteral("/nonexistent/velmora/notes.txt"), "notes.txt"}};
    }

    await(cubit->sendChatMessage(QStringLiteral("lost"), conversation, files, std::nullopt));

    QList<MessageId> after;
    cubit->state().selectedConversationMessages.forEach([&](const GetChatMessagesItem &m) { after.append(m->id); });
    EXPECT_EQ(after, before);
    EXPECT_EQ((*stored()->lastMessage)->id, lastBefore);
    EXPECT_EQ(shown, GetParam().showsTemporary ? 1 : 0);
    // takenBack must equal shown, so the unreadable-attachment case expects zero of both.
    EXPECT_EQ(takenBack, shown) << "taken back exactly once";
    EXPECT_EQ(session.notified.size(), 1) << "the user is told once";
    // None of the three cases signs out, including the scripted 401.
    EXPECT_EQ(session.logouts, 0);
}

// Each case's name becomes the gtest parameter name through the lambda below. gtest allows only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Failures, FailedSendTest,
                         ::testing::Values(FailedSendCase{"ServerError",
                                                          [](FakeBackend &b) {
                                                              b.failWithMessage(QStringLiteral("/sendChatMessage"), 500,
                                                                                QStringLiteral("storage full"));
                                                          },
                                                          false, true},
                                           FailedSendCase{"UnconfirmedSessionHandledByTheGuard",
                                                          [](FakeBackend &b) {
                                                              b.scriptReply(QStringLiteral("/sendChatMessage"),
                                                                            FakeReply::error(
                                                                                401, QStringLiteral("Unauthorized")));
                                                          },
                                                          false, true},
                                           FailedSendCase{"UnreadableAttachment", [](FakeBackend &) {}, true, false}),
                         [](const ::testing::TestParamInfo<FailedSendCase> &param) {
                             return std::string(param.param.name);
                         });

// A refused refresh token signs out: the reset takes the temporary message with it,
// and the sign-out is what the user sees.
TEST_F(ChatCommandsTest, ASendRefusedWithTheSessionSignsOutWithoutAFurtherNotice) {
    // With the access token expired and the refresh token revoked, the session cannot be renewed.
    // The engine signs out and resets to a default ChatState. The sign-out is the only feedback,
    // so no notice is posted.
    backend.expireAccessTokens();
    backend.revokeRefreshTokens();
    await(cubit->sendChatMessage(QStringLiteral("lost"), conversation, std::nullopt, std::nullopt));
    EXPECT_EQ(session.logouts, 1);
    EXPECT_EQ(cubit->state(), ChatState{});
    EXPECT_TRUE(session.notified.isEmpty());
}

TEST_F(ChatCommandsTest, MuteAndPinAreOptimisticAndRevertedOnFailure) {
    // The 300 ms delay lets the test see the optimistic value before the failing reply arrives.
    backend.delayReplies(QStringLiteral("/muteClientConversation"), 300ms);
    backend.failWithMessage(QStringLiteral("/muteClientConversation"), 500, QStringLiteral("nope"));
    auto muting = cubit->toggleMute(conversation);
    EXPECT_TRUE(stored()->isMuted) << "applied at once";
    await(std::move(muting));
    EXPECT_FALSE(stored()->isMuted) << "reverted on failure";

    // The backend's answer wins when it differs.
    backend.store().conversations[conversation].pinnedBy.insert(clientId);
    await(cubit->togglePin(conversation));
    EXPECT_FALSE(stored()->isPinned);
    await(cubit->togglePin(conversation));
    EXPECT_TRUE(stored()->isPinned);
    EXPECT_EQ(cubit->state().sortedConversations().first()->id, conversation);
}

TEST_F(ChatCommandsTest, SearchKeepsOnlyTheNewestRepliesAndNavigatesInACircle) {
    // Together with the fixture's "hello", the thread holds four messages, three of which contain
    // "apple".
    for (const char *text : {"apple pie", "apple tart", "apple jam"}) {
        backend.addAgentMessage(conversation, agentId, QString::fromLatin1(text));
    }
    cubit->openMessageSearch();
    // The first query is slowed to 600 ms. After a 100 ms spin it is still in flight when the
    // second, undelayed query is sent. Its late reply must not overwrite the three "apple"
    // results.
    backend.delayReplies(QStringLiteral("/searchClientConversationMessages"), 600ms);
    auto slow = cubit->searchMessages(QStringLiteral("hello"));
    testing_support::spin(100ms);
    backend.delayReplies(QStringLiteral("/searchClientConversationMessages"), 0ms);
    await(cubit->searchMessages(QStringLiteral("  apple ")));
    await(std::move(slow));
    ASSERT_EQ(cubit->state().messageSearchResults.size(), 3) << "the late reply to the older query is dropped";
    EXPECT_FALSE(cubit->state().messageSearchLoading);
    // The query "  apple " is sent trimmed, as "apple".
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/searchClientConversationMessages"))
                  .last()
                  .jsonObject()
                  .value(QStringLiteral("searchText"))
                  .toString(),
              QStringLiteral("apple"));

    // With three results, prev from index 0 wraps to 2, and next from 2 wraps back to 0.
    cubit->searchNavigatePrev();
    EXPECT_EQ(cubit->state().messageSearchCurrentIndex, 2);
    cubit->searchNavigateNext();
    EXPECT_EQ(cubit->state().messageSearchCurrentIndex, 0);
    EXPECT_TRUE(cubit->state().currentSearchHighlightId().has_value());

    // A query of only blanks clears the results and sends no request. The request count stays
    // equal to this value.
    const int asked = backend.countOf(QStringLiteral("/searchClientConversationMessages"));
    await(cubit->searchMessages(QStringLiteral("   ")));
    EXPECT_TRUE(cubit->state().messageSearchResults.isEmpty());
    EXPECT_EQ(backend.countOf(QStringLiteral("/searchClientConversationMessages")), asked) << "blanks ask nothing";
    cubit->closeMessageSearch();
    EXPECT_FALSE(cubit->state().messageSearchActive);
}

TEST_F(ChatCommandsTest, EditDeleteReactAndTypingGoToTheirConversation) {
    // The test waits for the echo so that index 1 holds the own message with its numeric server
    // id.
    await(cubit->sendChatMessage(QStringLiteral("draft"), conversation, std::nullopt, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return !temporaryMessage(); }));
    const GetChatMessagesItem mine = cubit->state().selectedConversationMessages.at(1);
    const qint64 id = *mine->id.number();

    await(cubit->editMessage(std::nullopt, id, QStringLiteral("final")));
    EXPECT_EQ(cubit->state().selectedConversationMessages.at(1)->content, QStringLiteral("final"));
    EXPECT_EQ((*stored()->lastMessage)->content, QStringLiteral("final"));

    await(cubit->reactToMessage(QStringLiteral("\U0001F600"), id));
    EXPECT_EQ(cubit->state().selectedConversationMessages.at(1)->reactionsMap.value(QStringLiteral("\U0001F600")).count,
              1);

    await(cubit->deleteMessage(cubit->state().selectedConversationMessages.at(1)));
    EXPECT_FALSE(threadHas(id));
    EXPECT_NE((*stored()->lastMessage)->id, MessageId::fromNumber(id)) << "the list no longer shows it";

    backend.failWithMessage(QStringLiteral("/editChatMessage"), 404, QStringLiteral("Message not found"));
    // After the deletion, the backend's 404 surfaces as a NotFoundException thrown out of
    // editMessage.
    EXPECT_THROW(await(cubit->editMessage(std::nullopt, id, QStringLiteral("x"))), NotFoundException);

    // A typing notice goes to the conversation it was made for, whatever is selected.
    const qint64 second = addConversation(QStringLiteral("Second"));
    // The list is reloaded so that the new conversation is in the state and select can find it.
    await(cubit->loadConversations(false));
    select(second);
    // The conversation is passed explicitly while the second one is selected. The request must
    // carry the first conversation's id.
    await(cubit->notifyTyping(true, conversation));
    const LoggedRequest typing = backend.requestsTo(QStringLiteral("/notifyClientTyping")).last();
    EXPECT_EQ(typing.jsonObject().value(QStringLiteral("conversationId")).toInteger(), conversation);
}

}  // namespace
}  // namespace chat_test
