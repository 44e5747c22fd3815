// The simulator's scripted agent in process: what it answers, with which files, and
// when it hands a call on.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include "event_loop.h"
#include "fake_backend.h"
#include "models/chat/get_chat_messages_item.h"
#include "scripted_agent.h"
#include "simulator_seed.h"

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Folder the scripted agent takes its files from, and that assetBytes reads again to compare
// bytes; it comes from a build-time macro, so the build has to define it.
const QString kAssets = QStringLiteral(VELMORA_DEMO_ASSETS);

// One client, one agent and a conversation joining them on an in-process fake backend, plus a
// scripted agent whose three timing values are all zero.
class AgentRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp stops gtest from running the test body, so no add call runs
        // against a backend that did not start.
        ASSERT_TRUE(backend.start());
        clientId = backend.addClient("Ada", "ada@velmora.test", "pw");
        agentId = backend.addAgent("Sam (Support)");
        conversationId = backend.addConversation("Support", {clientId}, {agentId});
        // The agent is declared after the backend, so it is destroyed first and never outlives the
        // backend it holds by reference.
        agent = std::make_unique<ScriptedAgent>(backend, agentId, ScriptedAgent::Timing{0ms, 0ms, 0ms}, kAssets);
        // Hears every event the backend publishes. Answers are told apart from the client's own
        // message by a numeric senderAgentId. The message_sent that ask emits carries only a
        // messageId, so it never lands in answers. Reactions get a list of their own so they can
        // be counted.
        QObject::connect(&backend, &FakeBackend::published, [this](const QString &, const QJsonObject &payload) {
            const QJsonObject data = payload.value("eventData").toObject();
            // JSON numbers arrive as doubles in a QJsonValue, so isDouble accepts any numeric id,
            // while an absent or null senderAgentId fails the check.
            if (payload.value("event").toString() == u"message_sent" && data.value("senderAgentId").isDouble()) {
                answers.append(data);
            } else if (payload.value("event").toString() == u"message_reaction_updated") {
                reactions.append(data);
            }
        });
    }

    // The client writes; the agent's answer as the conversation channel carried it.
    QJsonObject ask(const QString &text) {
        // The message is written straight into the store, not sent through an API. The event below
        // carries only the id, so the agent has to find the message here by that id.
        FakeMessage message;
        message.conversationId = conversationId;
        message.senderClientId = clientId;
        message.senderName = "Ada";
        message.content = text;
        message.id = backend.store().nextId();
        message.createdAt = QDateTime::currentDateTimeUtc();
        backend.store().messages.insert(message.id, message);
        // Remembered so a test can check that a reaction or a replyToMessageId points at the
        // client's latest message.
        lastAsked = message.id;
        // Earlier answers stay in the list, so the wait is for the list to grow past this count,
        // not merely to be non-empty.
        const qsizetype before = answers.size();
        // Published on the backend's own signal, on the conversation's "chat:<id>" channel,
        // exactly as a real client message would arrive; this is what sets the agent answering.
        Q_EMIT backend.published("chat:" + QString::number(conversationId),
                                 {{"event", "message_sent"}, {"eventData", QJsonObject{{"messageId", message.id}}}});
        // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value. On
        // a timeout the test goes on with the previous answer, or with an empty object.
        EXPECT_TRUE(waitUntil([&] { return answers.size() > before; }, 5s)) << "no answer to " << text.toStdString();
        // With no answer at all, the empty object makes every field check after it fail, rather
        // than the test crashing.
        return answers.isEmpty() ? QJsonObject{} : answers.last();
    }

    // Fetches over real HTTP. The wait's result is not checked: an unfinished reply gives only the
    // bytes read so far, and these then differ from the asset.
    QByteArray download(const QString &url) {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
        waitUntil([&] { return reply->isFinished(); }, 10s);
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        return bytes;
    }

    // The asset as it lies on disk. A missing file gives empty bytes, which the test guards
    // against with ASSERT_FALSE.
    static QByteArray assetBytes(const QString &name) {
        QFile file(kAssets + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FakeBackend backend;
    // All zero until SetUp fills the ids; lastAsked stays zero until the first ask.
    qint64 clientId = 0, agentId = 0, conversationId = 0, lastAsked = 0;
    std::unique_ptr<ScriptedAgent> agent;
    // Event data of agent messages and of reaction updates, each kept in arrival order for the
    // whole test.
    QList<QJsonObject> answers, reactions;
};

// Keyword-free messages get the agent's kinds of answer in a fixed rotation that this test walks
// in order: greeting text, bold text, a JSON code block, a quoted reply, then image, document and
// voice note. Adding or removing an ask shifts every later expectation.
TEST_F(AgentRepliesTest, PlainMessagesGetEveryKindOfAnswerInTurnWithDownloadableFiles) {
    const QJsonObject text = ask("Hello");
    EXPECT_TRUE(text.value("content").toString().startsWith("Thanks for your message"));
    EXPECT_EQ(text.value("messageType").toString(), "text");

    EXPECT_TRUE(ask("How is my plan?").value("content").toString().contains("*active*"));
    EXPECT_TRUE(ask("And then?").value("content").toString().contains("```json\n"));
    // Counted after the third answer, so exactly one reaction so far.
    ASSERT_EQ(reactions.size(), 1) << "every third answer also reacts to the client's message";
    EXPECT_EQ(reactions.first().value("messageId").toInteger(), lastAsked);

    // The fourth answer quotes the message it answers, which is the one ask just stored.
    const QJsonObject reply = ask("Please note my address change");
    EXPECT_EQ(reply.value("replyToMessageId").toInteger(), lastAsked);

    // The words that go with a file are its caption, which the client shows under it; a
    // media message's content never shows.
    struct FileCase {
        const char *name;
        const char *asset;
        const char *type;
        const char *mimeType;
        const char *caption;  // null: none
    };
    // The fifth, sixth and seventh answers, in this order.
    const FileCase files[] = {
        {"image", "agent-picture.png", "image", "image/png", "This picture shows where to find it."},
        {"document", "getting-started.pdf", "document", "application/pdf", "The guide for your first steps."},
        {"voice note", "voice-note.m4a", "audio", "audio/mp4", nullptr}};
    for (const FileCase &c : files) {
        SCOPED_TRACE(c.name);
        const QJsonObject answer = ask("ok");
        EXPECT_EQ(answer.value("messageType").toString(), "media");
        // The default turns an absent content key into "(missing)", so the key has to be present
        // and hold the empty string.
        EXPECT_EQ(answer.value("content").toString("(missing)").toStdString(), "")
            << "as the client's own uploads come back";
        const std::string caption = c.caption ? c.caption : "(none)";
        // A missing or null caption reads as "(none)", so the voice note passes only without a
        // caption string, and the other two only with their exact words.
        EXPECT_EQ(answer.value("caption").toString("(none)").toStdString(), caption);
        // The same answer parsed by the app's own message model has to give the same caption.
        EXPECT_EQ(GetChatMessagesItem::fromJson(answer)->caption.value_or("(none)").toStdString(), caption)
            << "what the client's message bubble shows under the file";
        const QJsonArray media = answer.value("media").toArray();
        ASSERT_EQ(media.size(), 1);
        const QJsonObject file = media.first().toObject();
        EXPECT_EQ(file.value("type").toString(), c.type);
        EXPECT_EQ(file.value("mimeType").toString(), c.mimeType);
        const QByteArray expected = assetBytes(c.asset);
        ASSERT_FALSE(expected.isEmpty()) << "the asset is missing";
        // The announced size has to equal the byte count of the file on disk.
        EXPECT_EQ(file.value("size").toInteger(), expected.size());
        EXPECT_EQ(download(file.value("fileUrl").toString()), expected) << "the client downloads the asset";
        EXPECT_EQ(file.value("url").toString(), file.value("fileUrl").toString()) << "the viewers read the url";
    }
    // A voice note is named as the client names its own recordings.
    EXPECT_TRUE(answers.last().value("media").toArray().first()["name"].toString().startsWith("voice_note_"));
}

// A keyword in the message overrides the rotation and picks the kind of answer. "recall" holds
// "call" inside another word and still gets plain text.
TEST_F(AgentRepliesTest, AWordPicksTheKindAndACallIsHandedOnOnlyWhenCallsAreAvailable) {
    // Records each callAsked emission with its arguments: the conversation id first, then the
    // client id.
    QSignalSpy asked(agent.get(), &ScriptedAgent::callAsked);
    EXPECT_EQ(ask("Can I have the PDF guide?").value("media")[0]["type"].toString(), "document");
    EXPECT_EQ(ask("Send me a picture").value("media")[0]["type"].toString(), "image");
    EXPECT_EQ(ask("I want to recall menu items").value("messageType").toString(), "text");

    // "long code": a 100-line answer around a 60-line fenced block.
    const QString longCode = ask("Show me the long code, please").value("content").toString();
    // 100 parts means 100 lines, provided the content does not end in a newline, which would add
    // an empty part.
    EXPECT_EQ(longCode.split(u'\n').size(), 100);
    const qsizetype open = longCode.indexOf("```python\n");
    // The search starts after the opening fence so it cannot match the fence itself; "\n```" finds
    // the closing fence at the start of a line.
    const qsizetype close = longCode.indexOf("\n```", open + 1);
    ASSERT_GE(open, 0);
    ASSERT_GT(close, open);
    // The slice runs from the opening fence up to the newline before the closing fence: 1 newline
    // ending the fence line plus 59 newlines between the 60 code lines gives 60.
    EXPECT_EQ(longCode.mid(open, close - open).count(u'\n'), 60) << "the fence line and 60 lines of code";
    EXPECT_TRUE(ask("a code snippet?").value("content").toString().contains("```json\n")) << "the short one still";

    // Calls are off until setCallsAvailable(true): the answer says so and no signal is emitted.
    EXPECT_TRUE(ask("Please call me").value("content").toString().contains("calls are off"));
    EXPECT_TRUE(asked.isEmpty());

    agent->setCallsAvailable(true);
    // Upper-case "CALL ME" still counts as a call request.
    EXPECT_TRUE(ask("Could you CALL ME?").value("content").toString().contains("calling you now"));
    ASSERT_EQ(asked.size(), 1);
    // The spy stores the arguments as QVariants, converted back to compare with the fixture's ids.
    EXPECT_EQ(asked.first().at(0).toLongLong(), conversationId);
    EXPECT_EQ(asked.first().at(1).toLongLong(), clientId);
}

TEST_F(AgentRepliesTest, AMissingAssetStillGivesAnAnswer) {
    // Assigning to the unique_ptr destroys the old agent before ask runs, so only the agent with
    // the missing folder answers.
    agent = std::make_unique<ScriptedAgent>(backend, agentId, ScriptedAgent::Timing{0ms, 0ms, 0ms},
                                            QStringLiteral("/nonexistent-assets"));
    // "voice" asks for the voice note; with its file missing the agent falls back to a non-empty
    // text answer.
    const QJsonObject answer = ask("voice please");
    EXPECT_EQ(answer.value("messageType").toString(), "text");
    EXPECT_FALSE(answer.value("content").toString().isEmpty());
}

// The files already in the seeded conversations carry their words the same way.
TEST(SeededConversations, EveryFileMessageCarriesItsWordsAsItsCaption) {
    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    // Fills the store the way the simulator does at start, with the given address and password as
    // the seeded account.
    seedSimulator(backend, "client@velmora.test", "pw");
    // Counted so the test cannot pass vacuously if seeding adds no file messages.
    int files = 0;
    // std::as_const keeps the range-for from detaching the shared Qt container.
    for (const FakeMessage &message : std::as_const(backend.store().messages)) {
        if (!message.media.isEmpty()) {
            ++files;
            SCOPED_TRACE(message.id);
            EXPECT_EQ(message.messageType.toStdString(), "media");
            EXPECT_EQ(message.content.toStdString(), "");
            EXPECT_FALSE(message.caption.value_or(QString()).isEmpty());
        }
    }
    EXPECT_GE(files, 1);
}

}  // namespace
