// The conversation screen against the fake backend and the fake real-time server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "blocs/chat/message_list_model.h"
#include "chat_fixture.h"
#include "screens/conversation/conversation_screen.h"
#include "ui/conversation/conversation_app_bar.h"
#include "ui/conversation/long_text_viewer.h"
#include "ui/conversation/message_bubble.h"
#include "ui/conversation/message_list_view.h"

namespace {

using namespace chat_test;

class ConversationScreenTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        conversation = addConversation(QStringLiteral("Support"));
        other = addConversation(QStringLiteral("Billing"));
        for (int i = 0; i < 45; ++i) {
            backend.addAgentMessage(conversation, agentId, QStringLiteral("message %1 with *some* text").arg(i));
        }
        activate();
        select(conversation);
    }

    void TearDown() override {
        screen.reset();
        ChatTest::TearDown();
    }

    void openScreen() {
        ConversationServices services;
        services.chat = cubit.get();
        services.clientId = [this]() -> std::optional<qint64> { return clientId; };
        services.logger = &LoggerRepository::instance();
        screen = std::make_unique<ConversationScreen>(services);
        screen->resize(900, 700);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() >= ChatState::messageLimit; }));
        ASSERT_TRUE(waitUntil([&] { return screen->listView()->isAtBottom(); }));
    }

    QStringList logged(const QString &text) const { return logLines.filter(text); }

    static QWidget *shownWindow(const QString &objectName) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == objectName && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    qint64 conversation = 0;
    qint64 other = 0;
    std::unique_ptr<ConversationScreen> screen;
};

TEST_F(ConversationScreenTest, opensAtTheNewestMessageAndMarksTheThreadReadOnce) {
    openScreen();
    EXPECT_TRUE(cubit->isChatScreenOpen);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/markMessagesAsRead")) >= 1; }));
    QTest::qWait(700);
    const int reads = backend.countOf(QStringLiteral("/markMessagesAsRead"));
    // The listener waits for the thread to rest; on a slow machine the page may change
    // again after a pause, and each change may bring one more read, never one per message.
    const int threadChanges = int(logged(QStringLiteral("Messages loaded: ")).size());
    EXPECT_LE(reads, 2 + std::max(1, threadChanges)) << "open, selection and the debounced listener; no more";
    EXPECT_EQ(logged(QStringLiteral("init called should be once")).size(), 1);
    const QList<int> rows = screen->listView()->visibleRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last(), screen->model()->rowCount() - 1) << "the newest message is at the bottom";
}

TEST_F(ConversationScreenTest, aBurstOfArrivingMessagesIsMarkedReadOnceAfterItEnds) {
    openScreen();
    QTest::qWait(700);
    const int before = backend.countOf(QStringLiteral("/markMessagesAsRead"));
    for (int i = 0; i < 5; ++i) {
        agentSends(conversation, QStringLiteral("burst %1").arg(i));
        QTest::qWait(60);
    }
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() >= ChatState::messageLimit + 5; }));
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/markMessagesAsRead")) > before; }));
    QTest::qWait(800);
    // One read after the burst rests, not one per message (a pause in the burst on a busy
    // machine may split it in two).
    EXPECT_LE(backend.countOf(QStringLiteral("/markMessagesAsRead")) - before, 2);
}

TEST_F(ConversationScreenTest, sendsNoReadReceiptWhileTheWindowIsHiddenAndCatchesUpWhenShown) {
    openScreen();
    QTest::qWait(700);
    screen->hide();
    EXPECT_FALSE(cubit->isChatScreenOpen);
    QTest::qWait(500);  // a read sent just before the hide reaches the backend first
    const int before = backend.countOf(QStringLiteral("/markMessagesAsRead"));
    agentSends(conversation, QStringLiteral("while away"));
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() == ChatState::messageLimit + 1; }));
    QTest::qWait(800);
    EXPECT_EQ(backend.countOf(QStringLiteral("/markMessagesAsRead")), before);

    screen->show();
    EXPECT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/markMessagesAsRead")) > before; }));
}

TEST_F(ConversationScreenTest, anotherConversationsMessageLeavesTheScrollPositionAlone) {
    openScreen();
    MessageListView *list = screen->listView();
    list->scrollByPixels(-400);
    QApplication::processEvents();
    ASSERT_FALSE(list->isAtBottom());
    const std::optional<MessageId> anchor = list->anchorMessageId();
    const int offset = list->anchor().offset;

    agentSends(other, QStringLiteral("elsewhere"));
    ASSERT_TRUE(waitUntil([&] {
        const GetChatItem *item = cubit->state().conversations.find(other);
        return item && (*item)->lastMessage && (*(*item)->lastMessage)->content == u"elsewhere";
    }));
    QTest::qWait(200);
    EXPECT_EQ(list->anchorMessageId(), anchor);
    EXPECT_EQ(list->anchor().offset, offset);
    EXPECT_FALSE(list->isAtBottom());

    agentSends(conversation, QStringLiteral("here"));
    EXPECT_TRUE(waitUntil([&] { return list->isAtBottom(); })) << "a message of this thread brings it down";
}

TEST_F(ConversationScreenTest, theOldestMessageOnScreenLoadsOnePageAndKeepsWhatTheUserSees) {
    openScreen();
    MessageListView *list = screen->listView();
    list->scrollToRow(0);
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() == 45; })) << "the second page arrived";
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().loadingMoreMessages; }));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getChatMessages")), 2) << "one request per page";
    QApplication::processEvents();
    EXPECT_GT(list->anchor().row, 0) << "the older page went above what was shown";
}

TEST_F(ConversationScreenTest, aFailedOlderPageLetsPagingRunAgain) {
    openScreen();
    backend.scriptReply(QStringLiteral("/getChatMessages"), FakeReply::error(500, QStringLiteral("down")));
    screen->listView()->scrollToRow(0);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/getChatMessages")) == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !cubit->state().loadingMoreMessages; }))
        << "the paging flag went down after the failure";
    screen->listView()->scrollToBottom(false);
    QApplication::processEvents();
    screen->listView()->scrollToRow(0);
    EXPECT_TRUE(waitUntil([&] { return screen->model()->rowCount() == 45; }));
}

TEST_F(ConversationScreenTest, aReplyToAMessageStillWaitingForItsIdSendsNoReplyTarget) {
    openScreen();
    // A temporary id of digits, as the engine makes them.
    const GetChatMessagesItem pending = screen->model()->messageAt(0).with(
        [](GetChatMessagesItemFields &f) { f.id = MessageId::fromText(QStringLiteral("1778000000123")); });
    screen->startReply(pending);
    await(screen->handlePostText(QStringLiteral("  hello  ")));
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }));
    const QByteArray body = backend.requestsTo(QStringLiteral("/sendChatMessage")).first().body;
    EXPECT_FALSE(body.contains("1778000000123")) << body.toStdString();
    EXPECT_FALSE(screen->replyingTo().has_value());

    await(screen->handlePostText(QStringLiteral("   ")));
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 1) << "blank text is not sent";
}

TEST_F(ConversationScreenTest, aLongMessageShowsItsStartAndShowMoreOpensTheWholeText) {
    openScreen();
    QString text;
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("2026-01-05 worker[%1] request served in 12 ms\n").arg(i);
    }
    agentSends(conversation, text);
    MessageListModel *model = screen->model();
    ASSERT_TRUE(waitUntil([&] { return model->messageAt(model->rowFromNewest(0))->content == text; }));
    const int row = model->rowFromNewest(0);
    // Placed on screen by the list's next paint, which may come after the model's change.
    ASSERT_TRUE(
        waitUntil([&] { return screen->listView()->isAtBottom() && !screen->listView()->rowRect(row).isEmpty(); }));
    const QRect rect = screen->listView()->rowRect(row);
    ASSERT_LT(rect.height(), 1500);  // its first screenful, not 5,000 lines

    std::optional<QPoint> showMore;
    for (int y = rect.bottom(); y >= rect.top() && !showMore; y -= 2) {
        for (int x = rect.left(); x <= rect.right() && !showMore; x += 4) {
            if (screen->bubblePainter().hitTest(model->messageAt(row), rect, QPoint(x, y)).kind ==
                BubbleHit::Kind::showMore) {
                showMore = QPoint(x, y);
            }
        }
    }
    ASSERT_TRUE(showMore.has_value());
    QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, *showMore);
    LongTextViewer *viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<LongTextViewer *>(window); found && found->isVisible()) {
                viewer = found;
            }
        }
        return viewer != nullptr && viewer->isComplete();
    }));
    EXPECT_EQ(viewer->view()->toPlainText(), text);
    viewer->close();
}

TEST_F(ConversationScreenTest, dropsOfFilesGoToTheAttachmentsHandOffWithTheReplyTarget) {
    openScreen();
    QList<QStringList> handed;
    QObject::connect(screen.get(), &ConversationScreen::filesChosen, screen.get(),
                     [&](const QStringList &paths, std::optional<qint64>) { handed.append(paths); });
    screen->handleFiles({QStringLiteral("/tmp/a.txt")});
    EXPECT_EQ(handed, QList<QStringList>{{QStringLiteral("/tmp/a.txt")}});
    screen->handleFiles({});
    EXPECT_EQ(handed.size(), 1);
}

TEST_F(ConversationScreenTest, aFirstPageThatFailsIsSaidWithARetryNotShownAsAnEmptyThread) {
    backend.scriptReply(QStringLiteral("/getChatMessages"), FakeReply::error(500, QStringLiteral("down")));
    ConversationServices services;
    services.chat = cubit.get();
    services.clientId = [this]() -> std::optional<qint64> { return clientId; };
    services.logger = &LoggerRepository::instance();
    screen = std::make_unique<ConversationScreen>(services);
    screen->resize(900, 700);
    screen->show();
    QWidget *failure = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        failure = screen->findChild<QWidget *>(QStringLiteral("threadLoadFailed"));
        return failure && failure->isVisible();
    }));
    EXPECT_FALSE(screen->listView()->isVisible());
    auto *retry = failure->findChild<QPushButton *>(QStringLiteral("loadFailedRetry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() >= ChatState::messageLimit; }));
    EXPECT_TRUE(waitUntil([&] { return screen->listView()->isVisible() && !failure->isVisible(); }));
}

// A page indicator left up by the thread being left does not block the next one's paging.
TEST_F(ConversationScreenTest, anotherConversationStartsWithItsPagingFree) {
    openScreen();
    cubit->setLoadingMoreMessages(true);
    select(other);
    EXPECT_FALSE(cubit->state().loadingMoreMessages);
}

// A request that hangs and then fails after the user has moved to another conversation
// ends on a deleted screen; what runs after it must not touch the screen. (A read of the
// deleted screen shows only under the address sanitizer.)
TEST_F(ConversationScreenTest, requestsEndingAfterTheScreenClosedDoNotTouchIt) {
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/markMessagesAsRead")) >= 1; }));
    QTest::qWait(700);

    backend.delayReplies(QStringLiteral("/getChatMessages"), 1500ms);
    backend.scriptReply(QStringLiteral("/getChatMessages"), FakeReply::error(500, QStringLiteral("down")));
    backend.delayReplies(QStringLiteral("/markMessagesAsRead"), 1500ms);
    backend.scriptReply(QStringLiteral("/markMessagesAsRead"), FakeReply::error(500, QStringLiteral("down")), 5);
    screen->listView()->scrollToRow(0);
    agentSends(conversation, QStringLiteral("read me"));
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/getChatMessages")) == 2; }));
    QTest::qWait(700);  // the screen's own read, 500 ms after the thread changed, is on its way
    screen.reset();

    EXPECT_TRUE(waitUntil([&] { return !logged(QStringLiteral("Loading older messages failed")).isEmpty(); }));
    QTest::qWait(1000);  // every delayed reply has come back
    EXPECT_FALSE(cubit->state().loadingMoreMessages);
}

// Dialogs of the screen are not run in a nested event loop: a screen deleted while one
// is open (a notification opens another conversation, a sign-out) takes it along.
TEST_F(ConversationScreenTest, aScreenDeletedWhileItsDialogIsOpenTakesTheDialogAlong) {
    const struct {
        const char *name;
        const char *dialog;
        std::function<void(ConversationScreen &)> open;
    } cases[] = {
        {"participants", "participantsDialog",
         [](ConversationScreen &s) { Q_EMIT s.appBar()->participantsRequested(); }},
        {"attachment picker", "attachmentPicker", [](ConversationScreen &s) { s.toggleAttachmentModal(); }},
        {"file dialog", "attachmentFileDialog",
         [](ConversationScreen &s) {
             s.toggleAttachmentModal();
             QWidget *picker = s.findChild<QDialog *>(QStringLiteral("attachmentPicker"));
             ASSERT_NE(picker, nullptr);
             picker->findChild<QPushButton *>(QStringLiteral("attach_document"))->click();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openScreen();
        QPointer<QWidget> dialog;
        bool found = false;
        bool closed = false;
        // Runs inside a nested loop of the dialog, were there one.
        QTimer::singleShot(0, qApp, [&] {
            dialog = screen->findChild<QDialog *>(QString::fromLatin1(c.dialog));
            found = !dialog.isNull();
            screen.reset();
            closed = true;
        });
        c.open(*screen);
        ASSERT_TRUE(waitUntil([&] { return closed; }));
        EXPECT_TRUE(found) << "the dialog was open";
        EXPECT_TRUE(dialog.isNull()) << "the dialog went with the screen";
        QApplication::processEvents();
        EXPECT_EQ(shownWindow(QString::fromLatin1(c.dialog)), nullptr);
    }
}

}  // namespace
