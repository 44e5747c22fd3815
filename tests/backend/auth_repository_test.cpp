// Every endpoint of the backend facade: method, path and exact body as the fake
// backend received them, and how replies are unwrapped.

#include <QJsonDocument>
#include <QSet>

#include "backend_fixture.h"

namespace {

using testing_support::await;

// Turns any Task<T> into Task<void> so that every table row has one call type; it still awaits the
// task, so a failure reaches the test.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

// The ids and the call id that seedData creates, which rows put into their arguments and expected
// bodies; they stay zero or empty until seeded.
struct Seed {
    qint64 conversationId = 0;
    qint64 otherConversationId = 0;
    qint64 agentMessageId = 0;
    qint64 ownMessageId = 0;
    QString callId;
};

using Fields = QList<QPair<QString, QString>>;

// One facade call and the request the fake must log. A GET row needs neither body. A POST row
// either sets formFields, which are checked as multipart, or must set jsonBody, because the test
// calls it without checking.
struct EndpointCase {
    const char *name;
    std::function<QCoro::Task<void>(AuthRepository &, const Seed &)> call;
    QString method;
    QString path;
    std::function<QString(const Seed &)> jsonBody = {};   // exact text; absent for GET and multipart
    std::function<Fields(const Seed &)> formFields = {};  // multipart only
    // The number of file parts expected in a multipart request; it is only read for multipart
    // rows.
    int fileParts = 0;
};

// Lets gtest name a failing row instead of printing its members.
void PrintTo(const EndpointCase &row, std::ostream *out) {
    *out << row.name;
}

// Adds the table parameter to BackendTest, which supplies the fake backend, the repository, signIn
// and clientId.
class EndpointTableTest : public BackendTest, public ::testing::WithParamInterface<EndpointCase> {
protected:
    // Builds the data that every row may need, so one seed serves all endpoints: an agent, two
    // conversations with the client and the agent, an agent message, a client message, a call, a
    // reset code and an invited client.
    Seed seedData() {
        Seed seed;
        const qint64 agentId = backend.addAgent(QStringLiteral("Agent Smith"));
        seed.conversationId = backend.addConversation(QStringLiteral("Support"), {clientId}, {agentId});
        seed.otherConversationId = backend.addConversation(QStringLiteral("Billing"), {clientId}, {agentId});
        seed.agentMessageId = backend.addAgentMessage(seed.conversationId, agentId, QStringLiteral("hello there"));
        // The client's own message is put straight into the fake's store, so the edit and delete
        // rows act on a message sent by the client.
        FakeMessage own;
        own.id = backend.store().nextId();
        own.conversationId = seed.conversationId;
        own.senderClientId = clientId;
        own.senderName = QStringLiteral("Ada Client");
        own.content = QStringLiteral("my message");
        own.createdAt = QDateTime::currentDateTimeUtc();
        backend.store().messages.insert(own.id, own);
        seed.ownMessageId = own.id;
        seed.callId = backend.addCall(seed.conversationId, clientId, agentId);
        FakeClient &ada = backend.store().clients[clientId];
        // This is the same code that the resetPassword row sends.
        ada.passwordResetCode = QStringLiteral("654321");
        const qint64 invited = backend.addClient(QStringLiteral("New"), QStringLiteral("new@example.test"), QString());
        // The register row activates this invited client with the same code.
        backend.store().clients[invited].activationCode = QStringLiteral("ACT-1");
        return seed;
    }
};

// Decodes the text as UTF-8, so the emoji in the reaction row compares equal to what was sent.
QString json(const char *text) {
    return QString::fromUtf8(text);
}

// A text/plain attachment whose body is "file body"; the hostile-name test checks that this body
// arrives unchanged.
MultipartFile attachment(const QString &name) {
    return MultipartFile{QString(), name, QStringLiteral("text/plain"), QByteArrayLiteral("file body"), QString()};
}

// A push token object; QJsonObject keeps its keys sorted, which is why the expected bodies list
// isPushKit, token and type in that order. With no device id the value is null, and the expected
// body then has no deviceId key at all.
QJsonObject token(const std::optional<QString> &deviceId) {
    return {{QStringLiteral("token"), QStringLiteral("t1")},
            {QStringLiteral("type"), QStringLiteral("macos")},
            {QStringLiteral("isPushKit"), false},
            {QStringLiteral("deviceId"), deviceId ? QJsonValue(*deviceId) : QJsonValue()}};
}

// Compared against the method the fake logged; kGet also selects the empty-body check.
const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");

// Built afresh on each call, and read by both the parameterised test and the coverage test. Rows
// also pin wire names, for example CallStatus::disconnecting is sent as "Hangup".
std::vector<EndpointCase> endpointCases() {
    using R = AuthRepository;
    // These wrap a fixed text into a body builder. conversationBody fills %1 with the conversation
    // id, so with id 7, {"conversationId":%1} becomes {"conversationId":7}. callBody fills %1 with
    // the call id, which the text places inside quotes because it is a string.
    auto body = [](const char *text) { return [text](const Seed &) { return json(text); }; };
    auto conversationBody = [](const char *text) {
        return [text](const Seed &s) { return json(text).arg(s.conversationId); };
    };
    auto callBody = [](const char *text) { return [text](const Seed &s) { return json(text).arg(s.callId); }; };
    // The paging rows fix the rule: getChats(30) sends limit 30 and offset 30, and
    // getChatMessages(id, 60) sends limit 30 and offset 60, so the argument is the offset.
    return {
        {"login",
         [](R &r, const Seed &) {
             // The body must match byte for byte, so the key order, username before password, is
             // part of what is checked.
             return discard(r.login(QStringLiteral("ada@example.test"), QStringLiteral("s3cret-pass")));
         },
         kPost, QStringLiteral("/login"), body(R"({"username":"ada@example.test","password":"s3cret-pass"})")},
        {"register",
         [](R &r, const Seed &) { return discard(r.registerAccount(QStringLiteral("ACT-1"), QStringLiteral("pw"))); },
         kPost, QStringLiteral("/register"), body(R"({"password":"pw","activationCode":"ACT-1"})")},
        {"verifyCode", [](R &r, const Seed &) { return discard(r.verifyCode(123456)); }, kPost,
         QStringLiteral("/verifyCode"), body(R"({"type":"email","code":123456})")},
        {"requestVerificationCode", [](R &r, const Seed &) { return discard(r.requestVerificationCode()); }, kPost,
         QStringLiteral("/requestVerificationCode"), body(R"({"type":"email"})")},
        {"requestPasswordReset",
         [](R &r, const Seed &) { return discard(r.requestPasswordReset(QStringLiteral("ada@example.test"))); }, kPost,
         QStringLiteral("/requestPasswordReset"), body(R"({"email":"ada@example.test"})")},
        {"resetPassword",
         [](R &r, const Seed &) {
             // The arguments go in as email, new password and code, but the body lists
             // passwordResetCode before newPassword; the expected text fixes the body's order, not
             // the argument order.
             return discard(
                 r.resetPassword(QStringLiteral("ada@example.test"), QStringLiteral("n3w"), QStringLiteral("654321")));
         },
         kPost, QStringLiteral("/resetPassword"),
         body(R"({"email":"ada@example.test","passwordResetCode":"654321","newPassword":"n3w"})")},
        {"getClient", [](R &r, const Seed &) { return discard(r.getClient()); }, kGet, QStringLiteral("/getClient")},
        {"deleteAccount", [](R &r, const Seed &) { return discard(r.deleteAccount()); }, kGet,
         QStringLiteral("/deleteAccount")},
        {"updateClientProfilePicture",
         [](R &r, const Seed &) { return discard(r.updateClientProfilePicture("\xff\xd8jpeg")); },
         kPost,
         QStringLiteral("/updateClientProfilePicture"),
         {},
         [](const Seed &) { return Fields{}; },
         1},
        {"updateClientLanguageCountry",
         [](R &r, const Seed &) {
             // The arguments "DE" and "de" come out as country "DE" and language "de", with
             // language first in the body; the next row shows that absent values are sent as JSON
             // null rather than left out.
             return discard(r.updateClientLanguageCountry(QStringLiteral("DE"), QStringLiteral("de")));
         },
         kPost, QStringLiteral("/updateClientLanguageCountry"), body(R"({"language":"de","country":"DE"})")},
        {"updateClientLanguageCountryNulls",
         [](R &r, const Seed &) { return discard(r.updateClientLanguageCountry(std::nullopt, std::nullopt)); }, kPost,
         QStringLiteral("/updateClientLanguageCountry"), body(R"({"language":null,"country":null})")},
        {"getClientGeoInfo", [](R &r, const Seed &) { return discard(r.getClientGeoInfo()); }, kGet,
         QStringLiteral("/getClientGeoInfo")},
        {"updateDevice",
         [](R &r, const Seed &) {
             // The device info is sent as a nested object under "info".
             return discard(
                 r.updateDevice(QStringLiteral("dev-1"), QJsonObject{{QStringLiteral("os"), QStringLiteral("linux")}}));
         },
         kPost, QStringLiteral("/updateDevice"), body(R"({"deviceId":"dev-1","info":{"os":"linux"}})")},
        {"getPushMessageTokens", [](R &r, const Seed &) { return discard(r.getPushMessageTokens()); }, kGet,
         QStringLiteral("/getPushMessageTokens")},
        {"setPushMessageTokensWithoutRemovals",
         [](R &r, const Seed &) { return discard(r.setPushMessageTokens({token(std::nullopt)}, QStringList())); },
         kPost, QStringLiteral("/setPushMessageTokens"),
         body(R"({"pushMessageTokens":[{"isPushKit":false,"token":"t1","type":"macos"}]})")},
        {"setPushMessageTokensWithRemovals",
         [](R &r, const Seed &) {
             // With a non-empty removal list, a removeTokens array follows the tokens; the row
             // before shows that it is left out when the list is empty.
             return discard(
                 r.setPushMessageTokens({token(QStringLiteral("dev-1"))}, QStringList{QStringLiteral("old")}));
         },
         kPost, QStringLiteral("/setPushMessageTokens"),
         body(
             R"({"pushMessageTokens":[{"deviceId":"dev-1","isPushKit":false,"token":"t1","type":"macos"}],"removeTokens":["old"]})")},
        {"getChats", [](R &r, const Seed &) { return discard(r.getChats(30)); }, kPost, QStringLiteral("/getChats"),
         body(R"({"limit":30,"offset":30})")},
        {"getChatInfo", [](R &r, const Seed &s) { return discard(r.getChatInfo(s.conversationId)); }, kPost,
         QStringLiteral("/getChatInfo"), conversationBody(R"({"conversationId":%1})")},
        {"getChatMessages", [](R &r, const Seed &s) { return discard(r.getChatMessages(s.conversationId, 60)); }, kPost,
         QStringLiteral("/getChatMessages"), conversationBody(R"({"conversationId":%1,"limit":30,"offset":60})")},
        {"markMessagesAsRead", [](R &r, const Seed &s) { return discard(r.markMessagesAsRead(s.conversationId)); },
         kPost, QStringLiteral("/markMessagesAsRead"), conversationBody(R"({"conversationId":%1})")},
        {"sendChatMessagePlain",
         [](R &r, const Seed &s) {
             // The first argument is the caption and the second is the content; with no caption
             // and no reply, only conversationId, content and tempId are sent.
             return discard(r.sendChatMessage(std::nullopt, QStringLiteral("hi"), s.conversationId, {}, std::nullopt,
                                              QStringLiteral("tmp-1")));
         },
         kPost,
         QStringLiteral("/sendChatMessage"),
         {},
         [](const Seed &s) {
             // formFields are compared as an ordered list, so the field order is part of the
             // check.
             return Fields{{QStringLiteral("conversationId"), QString::number(s.conversationId)},
                           {QStringLiteral("content"), QStringLiteral("hi")},
                           {QStringLiteral("tempId"), QStringLiteral("tmp-1")}};
         }},
        {"sendChatMessageEmptyCaptionWithFiles",
         [](R &r, const Seed &s) {
             // An empty caption here is not sent at all, while the content is sent as an empty
             // field; the two files become two file parts.
             return discard(
                 r.sendChatMessage(QString(), QString(), s.conversationId,
                                   {attachment(QStringLiteral("a.txt")), attachment(QStringLiteral("b.txt"))},
                                   std::nullopt, QStringLiteral("tmp-2")));
         },
         kPost,
         QStringLiteral("/sendChatMessage"),
         {},
         [](const Seed &s) {
             return Fields{{QStringLiteral("conversationId"), QString::number(s.conversationId)},
                           {QStringLiteral("content"), QString()},
                           {QStringLiteral("tempId"), QStringLiteral("tmp-2")}};
         },
         2},
        {"sendChatMessageReplyWithCaption",
         [](R &r, const Seed &s) {
             // A reply with a caption appends replyToMessageId and then caption after tempId.
             return discard(r.sendChatMessage(QStringLiteral("cap"), QStringLiteral("hi"), s.conversationId, {},
                                              s.agentMessageId, QStringLiteral("tmp-3")));
         },
         kPost,
         QStringLiteral("/sendChatMessage"),
         {},
         [](const Seed &s) {
             return Fields{{QStringLiteral("conversationId"), QString::number(s.conversationId)},
                           {QStringLiteral("content"), QStringLiteral("hi")},
                           {QStringLiteral("tempId"), QStringLiteral("tmp-3")},
                           {QStringLiteral("replyToMessageId"), QString::number(s.agentMessageId)},
                           {QStringLiteral("caption"), QStringLiteral("cap")}};
         }},
        {"editChatMessageWithoutCaption",
         [](R &r, const Seed &s) {
             // With no caption, the key is left out of the JSON body.
             return discard(r.editChatMessage(std::nullopt, QStringLiteral("edited"), s.ownMessageId));
         },
         kPost, QStringLiteral("/editChatMessage"),
         [](const Seed &s) { return json(R"({"messageId":%1,"content":"edited"})").arg(s.ownMessageId); }},
        {"editChatMessageEmptyCaption",
         [](R &r, const Seed &s) {
             // Unlike sending, an empty caption in an edit is sent as "caption":"".
             return discard(r.editChatMessage(QString(), QStringLiteral("edited"), s.ownMessageId));
         },
         kPost, QStringLiteral("/editChatMessage"),
         [](const Seed &s) { return json(R"({"messageId":%1,"content":"edited","caption":""})").arg(s.ownMessageId); }},
        {"deleteChatMessage",
         [](R &r, const Seed &s) { return discard(r.deleteChatMessage(s.ownMessageId)); },
         kPost,
         QStringLiteral("/deleteChatMessage"),
         {},
         [](const Seed &s) {
             // Deletion goes out as multipart with the single messageId field and no files.
             return Fields{{QStringLiteral("messageId"), QString::number(s.ownMessageId)}};
         }},
        {"reactOnClientChatMessage",
         [](R &r, const Seed &s) { return discard(r.reactOnClientChatMessage(s.agentMessageId, QStringLiteral("👍"))); },
         kPost, QStringLiteral("/reactOnClientChatMessage"),
         [](const Seed &s) { return json(R"({"messageId":%1,"emoji":"👍"})").arg(s.agentMessageId); }},
        {"forwardChatMessage",
         [](R &r, const Seed &s) { return discard(r.forwardChatMessage(s.agentMessageId, {s.otherConversationId})); },
         kPost, QStringLiteral("/forwardClientChatMessage"),
         [](const Seed &s) {
             // The path differs from the method name; the two arg calls fill %1 with the message
             // id and %2 with the target conversation, which is sent as a JSON array.
             return json(R"({"messageId":%1,"targetConversationIds":[%2]})")
                 .arg(s.agentMessageId)
                 .arg(s.otherConversationId);
         }},
        {"searchConversationMessages",
         [](R &r, const Seed &s) {
             // The body adds a fixed limit of 100 that the call does not take as an argument.
             return discard(r.searchConversationMessages(s.conversationId, QStringLiteral("hello")));
         },
         kPost, QStringLiteral("/searchClientConversationMessages"),
         conversationBody(R"({"conversationId":%1,"searchText":"hello","limit":100})")},
        {"notifyClientTyping",
         [](R &r, const Seed &s) { return discard(r.notifyClientTyping(s.conversationId, true)); }, kPost,
         QStringLiteral("/notifyClientTyping"), conversationBody(R"({"conversationId":%1,"isTyping":true})")},
        {"muteConversation", [](R &r, const Seed &s) { return discard(r.muteConversation(s.conversationId)); }, kPost,
         QStringLiteral("/muteClientConversation"), conversationBody(R"({"conversationId":%1})")},
        {"pinConversation", [](R &r, const Seed &s) { return discard(r.pinConversation(s.conversationId)); }, kPost,
         QStringLiteral("/pinClientConversation"), conversationBody(R"({"conversationId":%1})")},
        {"getChatServiceHost", [](R &r, const Seed &) { return discard(r.getChatServiceHost()); }, kGet,
         QStringLiteral("/getChatServiceHost")},
        {"getChatConnectToken", [](R &r, const Seed &) { return discard(r.getChatConnectToken()); }, kGet,
         QStringLiteral("/getChatConnectToken")},
        {"getChatSubscriptionToken",
         [](R &r, const Seed &s) {
             // The caller builds the whole channel name, and callBody puts the same call id into
             // the expected text.
             return discard(r.getChatSubscriptionToken(QStringLiteral("chat:call:") + s.callId));
         },
         kPost, QStringLiteral("/getChatSubscriptionToken"), callBody(R"({"channel":"chat:call:%1"})")},
        {"getChatSubscriptionTokenMap",
         [](R &r, const Seed &s) {
             // The map variant sends its channel list under "channels".
             return discard(r.getChatSubscriptionTokenMap({QStringLiteral("chat:%1").arg(s.conversationId)}));
         },
         kPost, QStringLiteral("/getChatSubscriptionTokenMap"), conversationBody(R"({"channels":["chat:%1"]})")},
        {"getPresenceInfo",
         [](R &r, const Seed &s) {
             // The single-channel variant sends its channel under "channel".
             return discard(r.getPresenceInfo(QStringLiteral("chat:%1").arg(s.conversationId)));
         },
         kPost, QStringLiteral("/getPresenceInfo"), conversationBody(R"({"channel":"chat:%1"})")},
        {"getPresenceInfoMap",
         [](R &r, const Seed &s) {
             return discard(r.getPresenceInfoMap({QStringLiteral("chat:%1").arg(s.conversationId)}));
         },
         kPost, QStringLiteral("/getPresenceInfoMap"), conversationBody(R"({"channels":["chat:%1"]})")},
        {"acceptCall", [](R &r, const Seed &s) { return discard(r.acceptCall(s.callId, QStringLiteral("dev-1"))); },
         kPost, QStringLiteral("/acceptCall"), callBody(R"({"callId":"%1","deviceId":"dev-1"})")},
        {"endCallWithoutDevice", [](R &r, const Seed &s) { return discard(r.endCall(s.callId, QString())); }, kPost,
         QStringLiteral("/endCall"), callBody(R"({"callId":"%1"})")},
        {"endCallWithDevice", [](R &r, const Seed &s) { return discard(r.endCall(s.callId, QStringLiteral("dev-1"))); },
         kPost, QStringLiteral("/endCall"), callBody(R"({"callId":"%1","deviceId":"dev-1"})")},
        {"getCallStatus", [](R &r, const Seed &s) { return discard(r.getCallStatus(s.callId)); }, kPost,
         QStringLiteral("/getCallStatus"), callBody(R"({"callId":"%1"})")},
        {"updateCallStatus",
         [](R &r, const Seed &s) { return r.updateCallStatus(s.callId, CallStatus::disconnecting); }, kPost,
         QStringLiteral("/updateCallStatus"), callBody(R"({"callId":"%1","status":"Hangup"})")},
        {"acknowledgeCallPush",
         [](R &r, const Seed &s) { return r.acknowledgeCallPush(s.callId, QStringLiteral("received")); }, kPost,
         QStringLiteral("/acknowledgeCallPush"), callBody(R"({"callId":"%1","pushAckState":"received"})")},
        {"signalClientReadyForRemoteControl",
         [](R &r, const Seed &s) { return r.signalClientReadyForRemoteControl(s.callId); }, kPost,
         QStringLiteral("/signalClientReadyForRemoteControl"), callBody(R"({"callId":"%1"})")},
        {"remoteControlAccessGranted", [](R &r, const Seed &s) { return r.remoteControlAccessGranted(s.callId); },
         kPost, QStringLiteral("/remoteControlAccessGranted"), callBody(R"({"callId":"%1"})")},
        {"remoteControlEnded",
         [](R &r, const Seed &s) { return r.remoteControlEnded(s.callId, QStringLiteral("user")); }, kPost,
         QStringLiteral("/remoteControlEnded"), callBody(R"({"callId":"%1","reason":"user"})")},
        {"rejectRemoteControlWithoutReason", [](R &r, const Seed &s) { return r.rejectRemoteControl(s.callId); }, kPost,
         QStringLiteral("/rejectRemoteControl"), callBody(R"({"callId":"%1"})")},
        {"rejectRemoteControlWithReason",
         [](R &r, const Seed &s) { return r.rejectRemoteControl(s.callId, QStringLiteral("busy")); }, kPost,
         QStringLiteral("/rejectRemoteControl"), callBody(R"({"callId":"%1","reason":"busy"})")},
    };
}

// Each row runs against a freshly seeded fake; after signIn, the log must hold exactly the row's
// one request.
TEST_P(EndpointTableTest, SendsExactlyTheTableRequestAndTheFakeServesIt) {
    const EndpointCase &row = GetParam();
    const Seed seed = seedData();
    signIn();

    // The row name is streamed so that a failure names the endpoint.
    ASSERT_NO_THROW(await(row.call(*repository, seed))) << row.name;

    ASSERT_EQ(backend.requests().size(), 1);
    const LoggedRequest &sent = backend.requests().first();
    EXPECT_EQ(sent.method, row.method);
    EXPECT_EQ(sent.path, row.path);
    // GET rows must send no body at all.
    if (row.method == kGet) {
        EXPECT_TRUE(sent.body.isEmpty());
    } else if (row.formFields) {
        // Multipart requests carry a generated boundary, so only the prefix of the header is
        // compared.
        EXPECT_TRUE(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
        // Text fields are compared in order, and file parts only by count.
        EXPECT_EQ(sent.formFields(), row.formFields(seed));
        EXPECT_EQ(sent.formFiles().size(), row.fileParts);
    } else {
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        // JSON bodies are compared as exact text, so spacing and key order both count.
        EXPECT_EQ(QString::fromUtf8(sent.body), row.jsonBody(seed));
    }
}

// Test names come from row names, so each row's name must be unique.
INSTANTIATE_TEST_SUITE_P(Endpoints, EndpointTableTest, ::testing::ValuesIn(endpointCases()),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(EndpointTable, CoversEveryEndpointOfTheFakeWithItsMethod) {
    // Paths map to methods; rows that share a path collapse into one entry, which works because
    // all rows of a path use the same method.
    QMap<QString, QString> covered;
    for (const EndpointCase &row : endpointCases()) {
        covered.insert(row.path, row.method);
    }
    QMap<QString, QString> served = FakeBackend::endpointMethods();
    served.remove(QStringLiteral("/refreshToken"));  // the client's own refresh, not a facade call
    served.remove(QStringLiteral("/getLocales"));    // fetched by the translations, not the facade
    // Keys are compared first, so a missing or extra path shows up as a key-list difference before
    // any method mismatch.
    EXPECT_EQ(covered.keys(), served.keys());
    EXPECT_EQ(covered, served);
}

// Checks how each reply is unwrapped into the value the facade returns.
TEST_F(BackendTest, EnvelopeIsUnwrappedAsEachEndpointSays) {
    signIn();
    // The fake serves this URL as the chat host until it is reset below.
    backend.store().chatServiceUrl = QStringLiteral("ws://127.0.0.1:9/connection");
    const qint64 agentId = backend.addAgent(QStringLiteral("Agent"));
    const qint64 conversationId = backend.addConversation(QStringLiteral("Support"), {clientId}, {agentId});
    backend.addAgentMessage(conversationId, agentId, QStringLiteral("first"));

    EXPECT_EQ(await(repository->getChatServiceHost()), QStringLiteral("ws://127.0.0.1:9/connection"));
    // The token map is keyed by the requested channel names.
    const auto tokens = await(repository->getChatSubscriptionTokenMap({QStringLiteral("chat:%1").arg(conversationId)}));
    EXPECT_EQ(tokens.keys(), QStringList{QStringLiteral("chat:%1").arg(conversationId)});
    // Offset 0 returns the one conversation, whose last message is the agent's "first".
    const auto chats = await(repository->getChats(0));
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0].value(QStringLiteral("lastMessage")).toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("first"));
    // The geo reply is optional; "N.A" is the country the fake serves.
    EXPECT_EQ(await(repository->getClientGeoInfo())->value(QStringLiteral("country")).toString(),
              QStringLiteral("N.A"));
    // The mute reply is optional and is dereferenced here; it carries the new isMuted flag.
    const QJsonObject muted = *await(repository->muteConversation(conversationId));
    EXPECT_TRUE(muted.value(QStringLiteral("isMuted")).toBool());
    backend.store().chatServiceUrl.reset();
    // With no host configured, the call yields nullopt instead of failing.
    EXPECT_EQ(await(repository->getChatServiceHost()), std::nullopt);

    // The account deletion reply is handed back whole, not unwrapped.
    const QJsonValue deleted = await(repository->deleteAccount());
    EXPECT_EQ(deleted.toObject().value(QStringLiteral("message")).toString(), QStringLiteral("Account deleted"));
}

TEST_F(BackendTest, ReplyOfTheWrongShapeIsAShapeErrorNotATransportFailure) {
    signIn();
    // getChats expects a list, but the scripted data is an object, which must surface as
    // ApiShapeError.
    backend.scriptReply(QStringLiteral("/getChats"), FakeReply::data(QJsonObject{{QStringLiteral("x"), 1}}));
    const std::exception_ptr error = failureOf(repository->getChats(0));
    // describeError is streamed so that a wrong exception type shows what it was.
    EXPECT_NE(dynamic_cast<const ApiShapeError *>(exceptionObject(error)), nullptr)
        << describeError(error).toStdString();
}

TEST_F(BackendTest, BestEffortCallsNeverFail) {
    signIn();
    const QString callId = backend.addCall(0, clientId, backend.addAgent(QStringLiteral("A")));
    // The first call gets a 500 with a message and must still not throw.
    backend.failWithMessage(QStringLiteral("/signalClientReadyForRemoteControl"), 500, QStringLiteral("down"));
    EXPECT_NO_THROW(await(repository->signalClientReadyForRemoteControl(callId)));
    // Once offline, the later calls must also complete without throwing.
    online = false;
    EXPECT_NO_THROW(await(repository->signalClientReadyForRemoteControl(callId)));
    EXPECT_NO_THROW(await(repository->acknowledgeCallPush(callId, QStringLiteral("received"))));
    // The count is one: only the first call reached the fake, and the offline calls did not.
    EXPECT_EQ(backend.countOf(QStringLiteral("/signalClientReadyForRemoteControl")), 1);
    // The others do report their failures.
    EXPECT_NE(failureOf(repository->remoteControlAccessGranted(callId)), nullptr);
}

TEST_F(BackendTest, UploadedFileNamesCannotBreakThePartHeaders) {
    signIn();
    const qint64 conversationId = backend.addConversation(QStringLiteral("S"), {clientId}, {});
    // The file name carries quotes, CR LF, a backslash and a fake header line, all of which must
    // stay inside the filename parameter.
    const QString hostile = QStringLiteral("evil\"; name=\"content\"\r\nX-Injected: 1\\\".txt");
    await(repository->sendChatMessage(std::nullopt, QStringLiteral("see file"), conversationId, {attachment(hostile)},
                                      std::nullopt, QStringLiteral("tmp")));
    // A profile picture is uploaded too, to check a part that is sent without a file name.
    await(repository->updateClientProfilePicture(QByteArrayLiteral("\xff\xd8\xff")));

    const LoggedRequest sent = backend.requestsTo(QStringLiteral("/sendChatMessage")).first();
    // Three text fields and one file part.
    ASSERT_EQ(sent.form.size(), 4);
    const FormPart file = sent.formFiles().first();
    EXPECT_EQ(file.name, QStringLiteral("files[]"));
    // Only two headers means the injected header line did not become a header of the part.
    EXPECT_EQ(file.headers.size(), 2);  // Content-Disposition and Content-Type only
    ASSERT_TRUE(file.fileName.has_value());
    EXPECT_FALSE(file.fileName->contains(QLatin1Char('"')));
    EXPECT_FALSE(file.fileName->contains(QLatin1Char('\n')));
    // Quotes become %22 and CR LF becomes %0D%0A; the backslash is doubled, so this one-backslash
    // prefix still matches the escaped name.
    EXPECT_TRUE(file.fileName->startsWith(QStringLiteral("evil%22; name=%22content%22%0D%0AX-Injected: 1\\")));
    EXPECT_EQ(file.body, QByteArrayLiteral("file body"));
    // The content field is second, after conversationId.
    EXPECT_EQ(sent.formFields().at(1),
              (QPair<QString, QString>{QStringLiteral("content"), QStringLiteral("see file")}));

    const FormPart picture = backend.requestsTo(QStringLiteral("/updateClientProfilePicture")).first().form.first();
    EXPECT_EQ(picture.name, QStringLiteral("profilePicture"));
    // The picture part has no filename parameter, is typed image/jpeg, and its bytes arrive
    // unchanged.
    EXPECT_FALSE(picture.fileName.has_value());
    EXPECT_EQ(picture.contentType, "image/jpeg");
    EXPECT_EQ(picture.body, QByteArrayLiteral("\xff\xd8\xff"));
}

TEST(MultipartNames, EscapeQuotesBackslashesAndLineBreaks) {
    // Worked example: a"b\c, CR LF, d, TAB, e becomes a%22b\\c%0D%0Ad%09e, so the backslash is
    // doubled while the quote, CR, LF and tab are percent-escaped.
    EXPECT_EQ(escapeMultipartName(QStringLiteral("a\"b\\c\r\nd\te")), QByteArray("a%22b\\\\c%0D%0Ad%09e"));
    // Non-ASCII file names are not escaped: é goes out as its two UTF-8 bytes C3 A9.
    EXPECT_EQ(multipartDisposition(QStringLiteral("files[]"), QStringLiteral("résumé.pdf")),
              QByteArray("form-data; name=\"files[]\"; filename=\"r\xc3\xa9sum\xc3\xa9.pdf\""));
    // With no file name, the disposition carries only the name parameter.
    EXPECT_EQ(multipartDisposition(QStringLiteral("profilePicture"), std::nullopt),
              QByteArray("form-data; name=\"profilePicture\""));
}

}  // namespace
