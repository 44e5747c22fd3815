// The desktop notifications against a fake notification server on a private session bus.
#include "platform/notifications/local_notification_manager.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_notification_server.h"
#include "localization/translations.h"
#include "private_session_bus.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// Builds the data of a chat notification. The conversation id is a string, and a click converts it
// to a number.
QJsonObject chatPayload(const QString &conversationId) {
    return {{QStringLiteral("eventType"), QStringLiteral("chat")}, {QStringLiteral("conversationId"), conversationId}};
}

// Each test gets its own private bus, one fake notification server, and a manager whose hooks
// count window focuses and record the conversations selected and the call actions relayed.
class LocalNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(iconFolder.isValid());
        FallbackTranslations::preload();
        // The server connection is kept so makeManager can later take the fake server off the bus
        // and publish another one in its place.
        serverBus = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("notification-server")));
        ASSERT_TRUE(server.registerOn(*serverBus));
        makeManager();
    }

    // Called with no capabilities, it builds a new manager against the current server. Called with
    // a list, it first replaces the server with one that reports those capabilities.
    void makeManager(QStringList capabilities = {}) {
        if (!capabilities.isEmpty()) {
            // A server with other capabilities is another server: a fresh manager asks it.
            serverBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serverBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            markupServer = std::make_unique<FakeNotificationServer>(capabilities);
            ASSERT_TRUE(markupServer->registerOn(*serverBus));
        }
        LocalNotificationManager::Hooks hooks;
        hooks.focusWindow = [this] { ++focused; };
        hooks.selectConversation = [this](qint64 id) -> QCoro::Task<void> {
            selected.append(id);
            co_return;
        };
        hooks.relayCallAction = [this](QString action, QJsonObject) -> QCoro::Task<void> {
            relayed.append(action);
            co_return;
        };
        const QString folder = iconFolder.path();
        // The old manager is destroyed before the new one is built, so two managers never listen
        // on the bus at the same time.
        manager.reset();
        // Every manager gets a connection with a new name from the counter, and writes its icon
        // into the test's temporary folder.
        manager = std::make_unique<LocalNotificationManager>(LoggerRepository::instance(), hooks,
                                                             bus.connect(QStringLiteral("client-%1").arg(++clients)),
                                                             [folder] { return folder; });
    }

    // Whichever fake server currently owns the notification service.
    FakeNotificationServer &activeServer() { return markupServer ? *markupServer : server; }

    PrivateSessionBus bus;
    QTemporaryDir iconFolder;
    std::unique_ptr<QDBusConnection> serverBus;
    FakeNotificationServer server;
    std::unique_ptr<FakeNotificationServer> markupServer;
    std::unique_ptr<LocalNotificationManager> manager;
    int clients = 0;
    int focused = 0;
    QList<qint64> selected;
    QStringList relayed;
};

TEST_F(LocalNotificationsTest, ChatNotificationsReplaceOneAnotherAndCarryTheLogoAndPayload) {
    await(manager->showChatNotification(QStringLiteral("Agnes"), QStringLiteral("first"), chatPayload("7")));
    await(manager->showChatNotification(QStringLiteral("Agnes"), QStringLiteral("second"), chatPayload("7")));

    ASSERT_EQ(server.notifyCalls().size(), 2);
    const auto &first = server.notifyCalls().at(0);
    const auto &second = server.notifyCalls().at(1);
    // The first post replaces nothing (0). The second passes the first's id, so the server keeps a
    // single chat notification.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(second.replacesId, first.id);
    ASSERT_EQ(server.shown().size(), 1);
    EXPECT_EQ(server.shown().begin()->body, QStringLiteral("second"));

    EXPECT_EQ(second.summary, QStringLiteral("Agnes"));
    EXPECT_EQ(second.appName, QStringLiteral("Velmora"));
    EXPECT_TRUE(second.actions.contains(QStringLiteral("default")));  // a click reports back
    // The logo is written to the icon folder and sent as a file URL in the image-path hint.
    const QString icon = QUrl(second.hints.value(QStringLiteral("image-path")).toString()).toLocalFile();
    EXPECT_EQ(icon, iconFolder.filePath(QStringLiteral("velmora_notification_icon.png")));
    EXPECT_TRUE(QFile::exists(icon));
}

// Neither post is awaited before the second starts, so the second must still end up replacing the
// first instead of adding a new one.
TEST_F(LocalNotificationsTest, ChatNotificationsPostedTogetherStillLeaveOne) {
    // The second post starts before the server has answered the first.
    auto a = manager->showChatNotification(QStringLiteral("A"), QStringLiteral("one"), chatPayload("1"));
    auto b = manager->showChatNotification(QStringLiteral("A"), QStringLiteral("two"), chatPayload("1"));
    await(std::move(a));
    await(std::move(b));
    ASSERT_EQ(server.shown().size(), 1);
    EXPECT_EQ(server.shown().begin()->body, QStringLiteral("two"));
}

TEST_F(LocalNotificationsTest, IncomingCallNotificationIsSilentAndCancelClosesIt) {
    await(manager->showChatNotification(QStringLiteral("Agnes"), QStringLiteral("hi"), chatPayload("7")));
    await(manager->showIncomingCallNotification(QStringLiteral("call-9"), QStringLiteral("Agnes")));
    // A call notification keeps its own id, so it sits beside the chat notification instead of
    // replacing it.
    ASSERT_EQ(server.shown().size(), 2);  // its own id, beside the chat one
    const auto &call = server.notifyCalls().last();
    EXPECT_EQ(call.summary, QStringLiteral("Incoming call"));
    EXPECT_EQ(call.body, QStringLiteral("Agnes is calling you"));
    EXPECT_TRUE(call.hints.value(QStringLiteral("suppress-sound")).toBool());

    // Cancel closes only the call notification, by its id, and leaves the chat one shown.
    await(manager->cancelNotification());
    EXPECT_EQ(server.closeCalls(), QList<quint32>{call.id});
    ASSERT_EQ(server.shown().size(), 1);
    EXPECT_EQ(server.shown().begin()->body, QStringLiteral("hi"));

    // Once the call id is gone, a second cancel sends no CloseNotification.
    await(manager->cancelNotification());  // nothing left to cancel: no call
    EXPECT_EQ(server.closeCalls().size(), 1);
}

TEST_F(LocalNotificationsTest, ADismissedNotificationIsPostedAfreshNextTime) {
    await(manager->showChatNotification(QStringLiteral("A"), QStringLiteral("one"), chatPayload("1")));
    const quint32 id = server.notifyCalls().first().id;
    server.dismiss(id);
    // The closing signal travels over the bus; once it is in, a click on the stale id is
    // no longer ours.
    ASSERT_TRUE(waitUntil([&] { return !manager->isShown(LocalNotificationManager::kChatNotificationId); }));
    await(manager->showChatNotification(QStringLiteral("A"), QStringLiteral("two"), chatPayload("1")));
    // The next post replaces nothing, so the notification is posted fresh.
    EXPECT_EQ(server.notifyCalls().last().replacesId, 0u);
    // A click on the dismissed id must select nothing. Spinning the loop gives a wrong selection
    // time to arrive.
    server.invokeAction(id, QStringLiteral("default"));
    testing_support::spin(200ms);
    EXPECT_TRUE(selected.isEmpty());
}

TEST_F(LocalNotificationsTest, ClickOnAChatNotificationBringsTheWindowAndSelectsItsConversation) {
    await(manager->showChatNotification(QStringLiteral("Agnes"), QStringLiteral("hi"), chatPayload("42")));
    // The default action on a chat notification calls the focus hook and selects the conversation,
    // with the string "42" turned into the number 42.
    server.invokeAction(server.notifyCalls().last().id, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !selected.isEmpty(); }));
    EXPECT_EQ(selected, QList<qint64>{42});
    EXPECT_EQ(focused, 1);
}

TEST_F(LocalNotificationsTest, ClicksThatOpenNothing) {
    await(manager->showIncomingCallNotification(QStringLiteral("call-1"), QStringLiteral("Agnes")));
    const quint32 callId = server.notifyCalls().last().id;
    await(manager->showChatNotification(QStringLiteral("A"), QStringLiteral("x"), chatPayload("abc")));
    const quint32 chatId = server.notifyCalls().last().id;

    server.invokeAction(callId, QStringLiteral("default"));  // "incoming_call": nothing to open
    // A non-numeric conversation id, a call notification and an unknown id each produce no focus
    // and no selection.
    server.invokeAction(chatId, QStringLiteral("default"));  // "abc" is no conversation id
    server.invokeAction(9999, QStringLiteral("default"));    // not ours
    testing_support::spin(300ms);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(focused, 0);
}

// Action signals are only acted on when they come from the connection that owns the notification
// service.
TEST_F(LocalNotificationsTest, ActionSignalsFromAnotherProcessThanTheServerAreIgnored) {
    await(manager->showChatNotification(QStringLiteral("A"), QStringLiteral("x"), chatPayload("5")));
    const quint32 id = server.notifyCalls().last().id;
    // Anyone on the bus can emit a signal with the server's path and interface.
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    QDBusMessage forged =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    forged << static_cast<uint>(id) << QStringLiteral("default");
    // The forged signal matches the real one in path, interface, member and arguments. Only its
    // sender differs.
    ASSERT_TRUE(impostor.send(forged));
    testing_support::spin(300ms);
    EXPECT_TRUE(selected.isEmpty());

    server.invokeAction(id, QStringLiteral("default"));  // the real one still works
    EXPECT_TRUE(waitUntil([&] { return selected == QList<qint64>{5}; }));
}

TEST_F(LocalNotificationsTest, CallActionsAreRelayedToTheCallEngine) {
    NotificationResponse response;
    response.actionId = QStringLiteral("REJECT_ACTION");
    response.payload = QStringLiteral("{\"eventType\":\"incoming_call\",\"callId\":\"c1\"}");
    await(manager->onDidReceiveNotificationResponse(response));
    response.actionId = QStringLiteral("ACCEPT_ACTION");
    await(manager->onDidReceiveNotificationResponse(response));
    response.actionId = QStringLiteral("STOP_REMOTE_ACCESS_BUTTON");
    await(manager->onDidReceiveNotificationResponse(response));
    // Each response is mapped to a call engine action: REJECT_ACTION to END_CALL, ACCEPT_ACTION to
    // ACCEPT_CALL, STOP_REMOTE_ACCESS_BUTTON to STOP_REMOTE_ACCESS. Each one also focuses the
    // window, which gives 3 focuses.
    EXPECT_EQ(relayed, (QStringList{QStringLiteral("END_CALL"), QStringLiteral("ACCEPT_CALL"),
                                    QStringLiteral("STOP_REMOTE_ACCESS")}));
    EXPECT_EQ(focused, 3);
}

TEST_F(LocalNotificationsTest, BodyIsEscapedOnlyWhereTheServerRendersMarkup) {
    const QString text = QStringLiteral("<b>5 < 6</b> & <a href=\"x\">link</a>");
    await(manager->showChatNotification(QStringLiteral("<i>Agnes</i>"), text, chatPayload("1")));
    // The default server reports no body-markup capability, so the body is sent unchanged.
    EXPECT_EQ(server.notifyCalls().last().body, text);

    makeManager({QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")});
    await(manager->showChatNotification(QStringLiteral("<i>Agnes</i>"), text, chatPayload("1")));
    const auto &posted = markupServer->notifyCalls().last();
    // A server that reports body-markup gets <, >, & and double quotes as entities, so the text is
    // shown literally instead of being rendered.
    EXPECT_EQ(posted.body,
              QStringLiteral("&lt;b&gt;5 &lt; 6&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;link&lt;/a&gt;"));
    EXPECT_EQ(posted.summary, QStringLiteral("<i>Agnes</i>"));  // the summary is never markup
}

// A notification shows a few lines: a message of hundreds of thousands of characters goes
// to the server as its start, never cut inside a character.
TEST_F(LocalNotificationsTest, ALongMessageIsNotifiedByItsStart) {
    // Each repeated unit is two characters outside the Basic Multilingual Plane, which is four
    // UTF-16 code units. The "See: " prefix is five code units long.
    const QString flags = QStringLiteral("See: ") + QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(200000);
    await(manager->showChatNotification(QStringLiteral("Agnes"), flags, chatPayload("1")));
    const QString body = server.notifyCalls().last().body;
    // At most 1000 code units of the message, plus the ellipsis character.
    EXPECT_LE(body.size(), 1001);
    EXPECT_TRUE(body.endsWith(QChar(0x2026)));
    EXPECT_TRUE(flags.startsWith(body.chopped(1)));
    // A cut between whole units leaves 5 + 4n code units, so the length modulo 4 must equal 5
    // modulo 4, which is 1. Any other remainder means a pair was split.
    EXPECT_EQ(body.chopped(1).size() % 4, 5 % 4) << "whole flags only";
}

TEST_F(LocalNotificationsTest, PushMessagesBecomeChatNotifications) {
    struct Case {
        QJsonObject data;
        QString title, body;
    };
    const QString kGroup = QStringLiteral("Team");
    // Group messages use the conversation name as title and prefix the sender's name when there is
    // one, otherwise the body key. Direct messages use the sender's client name. Without those
    // fields, the data title and then the push title and body are used.
    const Case cases[] = {
        {{{"isGroup", "true"}, {"conversationName", kGroup}, {"senderUserName", "Agnes"}, {"message", "hi"}},
         kGroup,
         QStringLiteral("Agnes: hi")},
        {{{"isGroup", "true"}, {"conversationName", kGroup}, {"body", "hi"}}, kGroup, QStringLiteral("hi")},
        {{{"isGroup", "false"}, {"senderClientName", "Bob"}, {"message", "yo"}},
         QStringLiteral("Bob"),
         QStringLiteral("yo")},
        {{{"title", "Data title"}}, QStringLiteral("Data title"), QStringLiteral("push body")},
        {{}, QStringLiteral("push title"), QStringLiteral("push body")},
    };
    for (const Case &c : cases) {
        await(
            manager->showNotification(PushMessage{c.data, QStringLiteral("push title"), QStringLiteral("push body")}));
        const auto &posted = server.notifyCalls().last();
        EXPECT_EQ(posted.summary, c.title) << QJsonDocument(c.data).toJson().constData();
        EXPECT_EQ(posted.body, c.body) << QJsonDocument(c.data).toJson().constData();
    }
    // Every push became a chat notification, so each one replaced the last and only one is shown.
    EXPECT_EQ(server.shown().size(), 1);
}

TEST_F(LocalNotificationsTest, WithoutAWritableFolderNotificationsAppearWithoutTheLogo) {
    QStringList warnings;
    LoggerRepository::instance().setSink([&](const QString &line) { warnings << line; });
    LocalNotificationManager::Hooks hooks;
    LocalNotificationManager noFolder(LoggerRepository::instance(), hooks, bus.connect(QStringLiteral("no-folder")),
                                      []() -> QString { throw std::runtime_error("read-only file system"); });
    await(noFolder.showChatNotification(QStringLiteral("A"), QStringLiteral("x"), chatPayload("1")));
    LoggerRepository::instance().resetSink();
    EXPECT_FALSE(server.notifyCalls().last().hints.contains(QStringLiteral("image-path")));
    EXPECT_TRUE(warnings.join(u'\n').contains(QStringLiteral("Failed to materialise notification icon")));
}

TEST_F(LocalNotificationsTest, ADeletedLogoFileIsWrittenAgain) {
    await(manager->showChatNotification(QStringLiteral("A"), QStringLiteral("x"), chatPayload("1")));
    const QString icon = iconFolder.filePath(QStringLiteral("velmora_notification_icon.png"));
    ASSERT_TRUE(QFile::remove(icon));
    // The logo is checked again on each post, so a deleted file is written again instead of a
    // stale path being sent.
    await(manager->showChatNotification(QStringLiteral("A"), QStringLiteral("y"), chatPayload("1")));
    EXPECT_TRUE(QFile::exists(icon));
}

TEST_F(LocalNotificationsTest, WithoutAServerPostingFailsAndInitCarriesOn) {
    serverBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    makeManager();
    // init logs the missing server and returns normally. Posting, by contrast, throws
    // NotificationServiceError.
    await(manager->init());  // logged, not thrown
    EXPECT_THROW(await(manager->showChatNotification(QStringLiteral("A"), QStringLiteral("x"), chatPayload("1"))),
                 NotificationServiceError);
}

}  // namespace
