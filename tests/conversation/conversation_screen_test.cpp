// The conversation screen against the fake backend and the fake real-time server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "agent_reply_script.h"
#include "blocs/chat/message_list_model.h"
#include "chat_fixture.h"
#include "localization/translations.h"
#include "platform/desktop/file_dialog_folders.h"
#include "scoped_home.h"
#include "screens/conversation/conversation_screen.h"
#include "screens/conversation/read_receipt_policy.h"
#include "themes/theme_manager.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/conversation/conversation_app_bar.h"
#include "ui/conversation/drop_overlay.h"
#include "ui/conversation/formatted_text_viewer.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"
#include "ui/conversation/message_bubble.h"
#include "ui/conversation/message_list_view.h"
#include "utils/assets.h"

namespace {

using namespace chat_test;

// Gives every test two conversations, 45 agent messages in "Support" so its history spans more
// than the first page, and "Support" already selected with its read counted.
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
        // The selection's own read, before the screen's.
        ASSERT_TRUE(waitUntil([&] { return reads() == 1; }));
    }

    // The screen holds a raw pointer to the cubit through its services, so it goes before the
    // fixture's own teardown.
    void TearDown() override {
        screen.reset();
        ChatTest::TearDown();
    }

    void openScreen() {
        ConversationServices services;
        services.chat = cubit.get();
        services.clientId = [this]() -> std::optional<qint64> { return clientId; };
        services.logger = &LoggerRepository::instance();
        // The rest would otherwise end on a timer and add reads the tests do not expect at that
        // moment.
        services.readRest = kNeverByItself;
        screen = std::make_unique<ConversationScreen>(services);
        screen->resize(900, 700);
        screen->show();
        // Waits for a full first page and for the list to sit at its bottom, so each test starts
        // from the newest message.
        ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() >= ChatState::messageLimit; }));
        ASSERT_TRUE(waitUntil([&] { return screen->listView()->isAtBottom(); }));
    }

    // The tests end the thread's rest themselves (`flush`) and count the reads exactly.
    static constexpr std::chrono::hours kNeverByItself{24};

    // Counts the requests the fake backend got on the read endpoint, whatever their answer.
    int reads() const { return backend.countOf(QStringLiteral("/markMessagesAsRead")); }
    // Until no read waits for a rest or for its answer.
    [[nodiscard]] bool readsSettled() const {
        return waitUntil([&] {
            const ReadReceiptPolicy *policy = screen->readReceipts();
            return !policy->isResting() && policy->inFlight() == 0;
        });
    }
    // The open's read answered, then the thread's first rest ended and its read answered.
    void settleAfterOpen() {
        // The log line marks the open's read as done; only then is the rest started by the first
        // page ended by hand.
        ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("init called should be once")).isEmpty(); }));
        screen->readReceipts()->flush();
        ASSERT_TRUE(readsSettled());
    }

    QStringList logged(const QString &text) const { return logLines.filter(text); }

    // Finds a visible top-level window by its object name, or nullptr when none is shown.
    static QWidget *shownWindow(const QString &objectName) {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == objectName && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    // An agent's message arrives and is laid out at the bottom; its row.
    int arrive(const QString &text) {
        agentSends(conversation, text);
        MessageListModel *model = screen->model();
        // Waits for the model's newest row to hold this exact text, so the row returned is the new
        // message's.
        EXPECT_TRUE(waitUntil([&] { return model->messageAt(model->rowFromNewest(0))->content == text; }));
        const int row = model->rowFromNewest(0);
        // The list lays rows out when it paints: until then it still tells the last pass's
        // rows and bottom, without the new message.
        EXPECT_TRUE(
            waitUntil([&] { return screen->listView()->isAtBottom() && !screen->listView()->rowRect(row).isEmpty(); }));
        return row;
    }

    // Clicks the "Show more" line of a row's bubble.
    void clickShowMore(int row) {
        const QRect rect = screen->listView()->rowRect(row);
        const GetChatMessagesItem message = screen->model()->messageAt(row);
        std::optional<QPoint> showMore;
        // Scans the row from its bottom up, 2 px per line and 4 px per column, and stops at the
        // first point the bubble painter reports as its "Show more" line.
        for (int y = rect.bottom(); y >= rect.top() && !showMore; y -= 2) {
            for (int x = rect.left(); x <= rect.right() && !showMore; x += 4) {
                if (screen->bubblePainter().hitTest(message, rect, QPoint(x, y)).kind == BubbleHit::Kind::showMore) {
                    showMore = QPoint(x, y);
                }
            }
        }
        // Fails when no point of the row hit that line, such as when the message was not folded.
        ASSERT_TRUE(showMore.has_value());
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {}, *showMore);
    }

    template <typename Dialog>
    static Dialog *shownDialog() {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<Dialog *>(window); found && found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    qint64 conversation = 0;
    qint64 other = 0;
    std::unique_ptr<ConversationScreen> screen;
};

// Reads go 1 (selection), 2 (open), 3 (after the rest), and no more for the messages of the first
// page.
TEST_F(ConversationScreenTest, opensAtTheNewestMessageAndMarksTheThreadReadOnce) {
    openScreen();
    EXPECT_TRUE(cubit->isChatScreenOpen);
    ASSERT_TRUE(waitUntil([&] { return !logged(QStringLiteral("init called should be once")).isEmpty(); }));
    EXPECT_EQ(reads(), 2) << "the selection's and the open's";
    EXPECT_TRUE(screen->readReceipts()->isResting()) << "the first page changed the thread";
    screen->readReceipts()->flush();
    ASSERT_TRUE(readsSettled());
    EXPECT_EQ(reads(), 3) << "one more once the thread rested; not one per message";
    EXPECT_EQ(logged(QStringLiteral("init called should be once")).size(), 1);
    const QList<int> rows = screen->listView()->visibleRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last(), screen->model()->rowCount() - 1) << "the newest message is at the bottom";
}

TEST_F(ConversationScreenTest, aBurstOfArrivingMessagesIsMarkedReadOnceAfterItEnds) {
    openScreen();
    settleAfterOpen();
    const int before = reads();
    for (int i = 0; i < 5; ++i) {
        agentSends(conversation, QStringLiteral("burst %1").arg(i));
        // Each arrival adds one row, e.g. the first burst message makes the count messageLimit +
        // 1; the rest is still running after each, so nothing is sent yet.
        ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() == ChatState::messageLimit + i + 1; }));
        EXPECT_TRUE(screen->readReceipts()->isResting());
    }
    EXPECT_EQ(reads(), before) << "nothing while the burst goes on";
    screen->readReceipts()->flush();
    ASSERT_TRUE(readsSettled());
    EXPECT_EQ(reads(), before + 1) << "one read after the burst rests, not one per message";
}

TEST_F(ConversationScreenTest, sendsNoReadReceiptWhileTheWindowIsHiddenAndCatchesUpWhenShown) {
    openScreen();
    settleAfterOpen();
    // Hiding the screen marks the chat closed in the cubit, which is what keeps reads from being
    // sent.
    screen->hide();
    EXPECT_FALSE(cubit->isChatScreenOpen);
    const int before = reads();
    agentSends(conversation, QStringLiteral("while away"));
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() == ChatState::messageLimit + 1; }));
    screen->readReceipts()->flush();  // the rest ends while nobody sees the thread
    ASSERT_TRUE(readsSettled());
    EXPECT_EQ(reads(), before);

    screen->show();
    // Showing it again starts a new rest for what arrived meanwhile instead of sending at once.
    EXPECT_TRUE(screen->readReceipts()->isResting()) << "what came meanwhile waits for a rest";
    screen->readReceipts()->flush();
    ASSERT_TRUE(readsSettled());
    EXPECT_EQ(reads(), before + 1);
}

TEST_F(ConversationScreenTest, anotherConversationsMessageLeavesTheScrollPositionAlone) {
    openScreen();
    MessageListView *list = screen->listView();
    // Scrolls 400 px up from the bottom and notes the anchor, the message and offset the view
    // keeps in place.
    list->scrollByPixels(-400);
    QApplication::processEvents();
    ASSERT_FALSE(list->isAtBottom());
    const std::optional<MessageId> anchor = list->anchorMessageId();
    const int offset = list->anchor().offset;

    agentSends(other, QStringLiteral("elsewhere"));
    ASSERT_TRUE(waitUntil([&] {
        // Waits until the cubit knows the other conversation's newest message before checking that
        // the screen did not move.
        const GetChatItem *item = cubit->state().conversations.find(other);
        return item && (*item)->lastMessage && (*(*item)->lastMessage)->content == u"elsewhere";
    }));
    screen->stateView()->flush();  // the screen has taken the state in
    QTest::qWait(200);             // a wrong scroll would be a 100 ms animation
    EXPECT_EQ(list->anchorMessageId(), anchor);
    EXPECT_EQ(list->anchor().offset, offset);
    EXPECT_FALSE(list->isAtBottom());

    agentSends(conversation, QStringLiteral("here"));
    EXPECT_TRUE(waitUntil([&] { return list->isAtBottom(); })) << "a message of this thread brings it down";
}

// Scrolling to the top row asks for the older page; 45 rows means all the seeded messages are now
// loaded.
TEST_F(ConversationScreenTest, theOldestMessageOnScreenLoadsOnePageAndKeepsWhatTheUserSees) {
    openScreen();
    MessageListView *list = screen->listView();
    list->scrollToRow(0);
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() == 45; })) << "the second page arrived";
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().loadingMoreMessages; }));
    EXPECT_EQ(backend.countOf(QStringLiteral("/getChatMessages")), 2) << "one request per page";
    QApplication::processEvents();
    // The older rows were inserted above, so the message that was at row 0 is now further down and
    // the anchor row is above 0.
    EXPECT_GT(list->anchor().row, 0) << "the older page went above what was shown";
}

TEST_F(ConversationScreenTest, aFailedOlderPageLetsPagingRunAgain) {
    openScreen();
    // Only the second page request fails here; the first page is already loaded.
    backend.scriptReply(QStringLiteral("/getChatMessages"), FakeReply::error(500, QStringLiteral("down")));
    screen->listView()->scrollToRow(0);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/getChatMessages")) == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !cubit->state().loadingMoreMessages; }))
        << "the paging flag went down after the failure";
    // Leaving the top and coming back asks again, and the 45 rows show the retried page arrived.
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

    // Whitespace-only text adds no request, leaving the count at 1.
    await(screen->handlePostText(QStringLiteral("   ")));
    EXPECT_EQ(backend.countOf(QStringLiteral("/sendChatMessage")), 1) << "blank text is not sent";
}

TEST_F(ConversationScreenTest, aHugeMessageShowsItsStartAndShowMoreOpensThePlainWholeText) {
    openScreen();
    QString text;
    // Lines differ by their index and are added until the text is longer than the formatted limit,
    // so it is too big to format in the bubble.
    for (int i = 0; text.size() <= MessageFold::kMaxFormattedCharacters; ++i) {
        text += QStringLiteral("2026-01-05 worker[%1] request served in 12 ms\n").arg(i);
    }
    const int row = arrive(text);
    const QRect rect = screen->listView()->rowRect(row);
    // A row shorter than 30 px per allowed line shows that only the start was laid out.
    ASSERT_LT(rect.height(), 30 * MessageFold::kMaxLines);  // its start, not 10,000 lines

    clickShowMore(row);
    LongTextViewer *viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        viewer = shownDialog<LongTextViewer>();
        return viewer != nullptr && viewer->isComplete();
    }));
    // The plain viewer holds the whole text unchanged, including its trailing newline.
    EXPECT_EQ(viewer->view()->toPlainText(), text);
    viewer->close();
}

TEST_F(ConversationScreenTest, showMoreOfALongCodeAnswerOpensTheWholeTextFormatted) {
    openScreen();
    QString code;
    // Each code line holds "*not bold*" so a code block that was wrongly formatted would lose its
    // asterisks and fail the comparison below.
    for (int i = 0; i < 2000; ++i) {
        code += QStringLiteral("    total += values[%1] * 2;  // *not bold*\n").arg(i);
    }
    const QString text = QStringLiteral("The whole loop:\n```cpp\n") + code + QStringLiteral("```\nThat is all.");
    const int row = arrive(text);
    clickShowMore(row);
    FormattedTextViewer *viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = shownDialog<FormattedTextViewer>()) != nullptr; }));
    EXPECT_EQ(shownDialog<LongTextViewer>(), nullptr);
    const FormattedMessageLayout &content = viewer->view()->content();
    EXPECT_FALSE(content.isFolded());
    const QList<FormattedMessageLayout::BlockInfo> blocks = content.blockInfo();
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_TRUE(blocks[1].isCode);
    EXPECT_EQ(blocks[1].language, QStringLiteral("cpp"));
    // The code block's text lacks the final newline of its last line, hence the added one.
    EXPECT_EQ(blocks[1].text + u'\n', code);
    // The closing fence's newline becomes no empty block, so there are three blocks: the intro,
    // the code and the last sentence.
    EXPECT_EQ(blocks[2].text, QStringLiteral("That is all.")) << "no blank line after the block";
    viewer->close();
}

// With VELMORA_SCREENSHOT_DIR set: the agent's long code answer whole, a folded code
// answer with its "Show more" line, and that answer in its viewer, in both themes, for a
// person to judge. Without it the same views are built and painted once.
TEST_F(ConversationScreenTest, theLongCodeAnswerInBothThemes) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    const auto save = [&](QWidget *widget, const QString &name) {
        QApplication::processEvents();
        const QPixmap picture = widget->grab();
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        if (!folder.isEmpty()) {
            picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
        }
    };
    // The words of the bundled English table, as the app shows them.
    const QString assets = Assets::root();
    // The scope guard resets the translations and puts the assets root back even when an ASSERT
    // ends the test early.
    Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
    FallbackTranslations::preload();
    const auto restore = qScopeGuard([&] {
        FallbackTranslations::resetForTesting();
        Assets::setRoot(assets);
    });
    // Confirms the English table was loaded, so the screenshots show the real words.
    ASSERT_EQ(FormattedMessageLayout::showMoreText(), QStringLiteral("Show more"));
    openScreen();
    arrive(AgentReplyScript::reply(AgentReply::Kind::longCode, 0).text);
    QString code;
    for (int i = 0; i < 700; ++i) {
        code += QStringLiteral("    if (values[%1] > limit) { return fail(\"too big\", %1); }\n").arg(i);
    }
    const QString folded = QStringLiteral("Here is the whole *validator*:\n```cpp\nbool validate() {\n") + code +
                           QStringLiteral("}\n```\nRun it before each release.");
    const QString themes[] = {QStringLiteral("light"), QStringLiteral("dark")};
    const auto useTheme = [](const QString &theme) {
        ThemeManager::instance().setThemeMode(theme == u"dark" ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::instance().apply();
    };
    // A 2500 px tall screen keeps the whole long answer in sight for the first pictures.
    screen->resize(1000, 2500);  // the whole answer in sight
    for (const QString &theme : themes) {
        useTheme(theme);
        screen->listView()->scrollToBottom(false);
        save(screen.get(), QStringLiteral("long-code-answer-") + theme);
    }
    screen->resize(1000, 760);
    const int row = arrive(folded);
    for (const QString &theme : themes) {
        useTheme(theme);
        screen->listView()->scrollToBottom(false);
        save(screen.get(), QStringLiteral("folded-code-answer-") + theme);
        clickShowMore(row);
        FormattedTextViewer *viewer = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (viewer = shownDialog<FormattedTextViewer>()) != nullptr; }));
        save(viewer, QStringLiteral("show-more-viewer-") + theme);
        viewer->close();
        QApplication::processEvents();
    }
    // Puts the light theme back so later tests do not run in the dark one.
    ThemeManager::instance().setThemeMode(ThemeMode::light);
    ThemeManager::instance().apply();
}

TEST_F(ConversationScreenTest, dropsOfFilesGoToTheAttachmentsHandOffWithTheReplyTarget) {
    openScreen();
    QList<QPair<QStringList, std::optional<qint64>>> handed;
    QObject::connect(screen.get(), &ConversationScreen::filesChosen, screen.get(),
                     [&](const QStringList &paths, std::optional<qint64> replyTo) {
                         handed.append({paths, replyTo});
                     });
    screen->handleFiles({QStringLiteral("/tmp/a.txt")});
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.last().first, QStringList{QStringLiteral("/tmp/a.txt")});
    EXPECT_FALSE(handed.last().second.has_value());
    // An empty list hands nothing on, so the count stays at 1.
    screen->handleFiles({});
    EXPECT_EQ(handed.size(), 1);

    // A file dragged over the screen shows the drop card; the drop hands it on with the
    // reply target, which it uses up.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("report");
    file.close();
    const GetChatMessagesItem target = screen->model()->messageAt(screen->model()->rowFromNewest(0));
    screen->startReply(target);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint middle = screen->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(screen->dropOverlay()->isVisible());
    QDropEvent drop(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &drop);
    EXPECT_FALSE(screen->dropOverlay()->isVisible());
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed.last().first, QStringList{path});
    // The drop takes the reply target's numeric id and clears the reply afterwards.
    EXPECT_EQ(handed.last().second, target->id.number());
    EXPECT_FALSE(screen->replyingTo().has_value());

    // A drag of plain text is not taken.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent words(middle, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &words);
    EXPECT_FALSE(words.isAccepted());
    EXPECT_FALSE(screen->dropOverlay()->isVisible());
}

// The first page's request fails before the screen is built, so the screen never sees a loaded
// thread.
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
    // The list is hidden while the failure view shows, so an empty list is not mistaken for an
    // empty thread.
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
    // Raises the paging flag as if an older page were still loading when the user switches.
    cubit->setLoadingMoreMessages(true);
    select(other);
    EXPECT_FALSE(cubit->state().loadingMoreMessages);
}

// A request that hangs and then fails after the user has moved to another conversation
// ends on a deleted screen; what runs after it must not touch the screen. (A read of the
// deleted screen shows only under the address sanitizer.)
TEST_F(ConversationScreenTest, requestsEndingAfterTheScreenClosedDoNotTouchIt) {
    openScreen();
    settleAfterOpen();

    // Both requests hang 1.5 s and then fail, the reads up to five times, so their answers land
    // after the screen is gone.
    backend.delayReplies(QStringLiteral("/getChatMessages"), 1500ms);
    backend.scriptReply(QStringLiteral("/getChatMessages"), FakeReply::error(500, QStringLiteral("down")));
    backend.delayReplies(QStringLiteral("/markMessagesAsRead"), 1500ms);
    backend.scriptReply(QStringLiteral("/markMessagesAsRead"), FakeReply::error(500, QStringLiteral("down")), 5);
    screen->listView()->scrollToRow(0);
    const qint64 readMe = agentSends(conversation, QStringLiteral("read me"));
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/getChatMessages")) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowOf(MessageId::fromNumber(readMe)).has_value(); }));
    screen->readReceipts()->flush();  // the screen's own read is on its way
    // Exactly one read is on its way when the screen is deleted.
    ASSERT_EQ(screen->readReceipts()->inFlight(), 1);
    screen.reset();

    // Both failure log lines show that the delayed replies came back and were handled without the
    // screen.
    EXPECT_TRUE(waitUntil([&] { return !logged(QStringLiteral("Loading older messages failed")).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return !logged(QStringLiteral("markMessagesAsRead failed")).isEmpty(); }))
        << "every delayed reply has come back";
    // The failed page still lowers the cubit's paging flag.
    EXPECT_FALSE(cubit->state().loadingMoreMessages);
}

// The attach dialog opens in the user's folder of the kind asked for (home when there is
// none), then where the last file came from: never in the program's working folder.
TEST_F(ConversationScreenTest, theFileDialogOpensInTheUsersFolderOfTheKindThenWhereTheLastFileCameFrom) {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(home.isValid() && elsewhere.isValid());
    // Pictures and Videos exist and Documents does not, so the document row falls back to the home
    // folder itself.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Videos")));  // and no Documents
    const QString file = elsewhere.filePath(QStringLiteral("notes.txt"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly) && written.write("notes") == 5);
    written.close();
    const ScopedHome scopedHome(home.path());
    // Clears any remembered folder so the first cases see the per-kind defaults.
    FileDialogFolders::forgetLastFolder();
    openScreen();

    const auto openFor = [&](const QString &row) -> QFileDialog * {
        screen->toggleAttachmentModal();
        auto *picker = screen->findChild<QDialog *>(QStringLiteral("attachmentPicker"));
        if (picker == nullptr) {
            return nullptr;
        }
        picker->findChild<QPushButton *>(QStringLiteral("attach_") + row)->click();
        QFileDialog *files = nullptr;
        // The wait's result is not checked here; the caller asserts on the returned dialog.
        waitUntil([&] {
            files = screen->findChild<QFileDialog *>(QStringLiteral("attachmentFileDialog"));
            return files != nullptr && files->isVisible();
        });
        return files;
    };
    // Canonical paths make temporary folders reached through symlinks compare equal.
    const auto canonical = [](const QString &path) { return QFileInfo(path).canonicalFilePath(); };
    const struct {
        const char *row;
        QString folder;
    } cases[] = {{"photo", home.filePath(QStringLiteral("Pictures"))},
                 {"video", home.filePath(QStringLiteral("Videos"))},
                 {"document", home.path()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        QPointer<QFileDialog> files = openFor(QString::fromLatin1(c.row));
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(canonical(files->directory().path()), canonical(c.folder));
        files->reject();
        // The QPointer turns null only when the dialog is deleted, so a rejected dialog must
        // delete itself before the next case opens one.
        ASSERT_TRUE(waitUntil([&] { return files.isNull(); }));
    }

    QPointer<QFileDialog> files = openFor(QStringLiteral("document"));
    ASSERT_NE(files, nullptr);
    files->selectFile(file);
    // accept is called as a slot, as a click on Open would, so the dialog records the chosen
    // file's folder.
    QMetaObject::invokeMethod(files, "accept");  // the Open button
    ASSERT_TRUE(waitUntil([&] { return files.isNull(); }));
    // After a file was picked, both kinds open where it came from, which is also never the working
    // folder.
    for (const char *row : {"photo", "document"}) {
        SCOPED_TRACE(row);
        files = openFor(QString::fromLatin1(row));
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(canonical(files->directory().path()), canonical(elsewhere.path()));
        EXPECT_NE(canonical(files->directory().path()), canonical(QDir::currentPath()));
        files->reject();
        ASSERT_TRUE(waitUntil([&] { return files.isNull(); }));
    }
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
             // ASSERT_NE inside the lambda only returns from it; a missing picker then shows as
             // the found check failing.
             s.toggleAttachmentModal();
             QWidget *picker = s.findChild<QDialog *>(QStringLiteral("attachmentPicker"));
             ASSERT_NE(picker, nullptr);
             picker->findChild<QPushButton *>(QStringLiteral("attach_document"))->click();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh screen, since the one before was deleted by the timer.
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
        // A null QPointer means the dialog was deleted with its parent screen, not merely hidden.
        EXPECT_TRUE(dialog.isNull()) << "the dialog went with the screen";
        // Lets deferred deletions run before checking that no window of that name is still shown.
        QApplication::processEvents();
        EXPECT_EQ(shownWindow(QString::fromLatin1(c.dialog)), nullptr);
    }
}

}  // namespace
