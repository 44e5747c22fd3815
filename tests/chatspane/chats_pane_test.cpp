// The chats pane against the fake backend and the fake real-time server: the list in
// the engine's order, live rows, search, paging, the row menu and the opened conversation.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QPlainTextEdit>
#include "chat_fixture.h"
#include "data/logger/logger_repository.h"
#include "localization/translations.h"
#include "screens/chats/chats_desktop_pane.h"
#include "themes/theme_manager.h"
#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/chat_list_header.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/message_input_bar.h"
#include "ui/message_actions/message_actions.h"
#include "utils/assets.h"

namespace {

using namespace chat_test;

// Lists the offset sent with each /getChats request in the order sent; a request without one reads
// as 0, as QJsonValue::toInt defaults.
QList<int> offsetsAsked(const FakeBackend &backend) {
    QList<int> offsets;
    for (const auto &request : backend.requestsTo(QStringLiteral("/getChats"))) {
        offsets << request.jsonObject().value(QStringLiteral("offset")).toInt();
    }
    return offsets;
}

class ChatsPaneTest : public ChatTest {
protected:
    // Assets and translations are set before the base setup, so anything built from then on finds
    // them.
    void SetUp() override {
        Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
        FallbackTranslations::preload();
        ChatTest::SetUp();
    }

    // The pane was handed a raw pointer to the cubit, so it is destroyed before the base fixture
    // tears down.
    void TearDown() override {
        pane.reset();
        ChatTest::TearDown();
    }

    // The clientId function reads the fixture's field each time it is called, so a later change to
    // clientId reaches the pane.
    void openPane(QSize size = {1000, 700}) {
        ConversationServices services;
        services.chat = cubit.get();
        services.clientId = [this]() -> std::optional<qint64> { return clientId; };
        services.logger = &LoggerRepository::instance();
        pane = std::make_unique<ChatsDesktopPane>(services);
        pane->resize(size);
        pane->show();
        // Waits until the load has finished, rows are in the model and the pane shows its list
        // page, not a loading or failure page.
        ASSERT_TRUE(waitUntil([&] {
            return !cubit->state().isConversationsLoading && pane->listModel()->rowCount() > 0 &&
                   pane->listPage() == ChatsDesktopPane::ListPage::list;
        }));
    }

    // Reads through the filter model, so these are the rows on screen after any search.
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (int row = 0; row < pane->filterModel()->rowCount(); ++row) {
            ids << pane->filterModel()->conversationAt(row)->id;
        }
        return ids;
    }

    QList<qint64> engineOrder() const {
        QList<qint64> ids;
        for (const GetChatItem &conversation : cubit->state().sortedConversations()) {
            ids << conversation->id;
        }
        return ids;
    }

    // In the viewport's coordinates, which is where the tests send mouse clicks.
    QPoint rowCentre(int row) const {
        return pane->listView()->visualRect(pane->filterModel()->index(row, 0)).center();
    }

    std::unique_ptr<ChatsDesktopPane> pane;
};

TEST_F(ChatsPaneTest, showsTheConversationsInTheEnginesOrderAndFollowsNewMessagesAndTyping) {
    // Support gets the older message, billing the newer and sales none, so the list starts with a
    // mix of message times and a conversation without one.
    const qint64 support = addConversation(QStringLiteral("Support"));
    const qint64 billing = addConversation(QStringLiteral("Billing"));
    const qint64 sales = addConversation(QStringLiteral("Sales"));
    backend.addAgentMessage(support, agentId, QStringLiteral("older"));
    backend.addAgentMessage(billing, agentId, QStringLiteral("newer"));
    openPane();
    EXPECT_EQ(shownIds(), engineOrder());
    EXPECT_EQ(backend.countOf(QStringLiteral("/getChats")), 1) << "the pane loads the first page when it opens";

    // Live events are published only once the pane has subscribed to each conversation's channel,
    // so none is sent before anyone listens.
    for (const qint64 id : {support, billing, sales}) {
        ASSERT_TRUE(waitUntil([&] { return !realtime.subscribers(ChatCubit::getChannel(id)).isEmpty(); }));
    }
    QSignalSpy changed(pane->listModel(), &QAbstractItemModel::dataChanged);
    // Sales had no message, so its new one puts it above the other two.
    agentSends(sales, QStringLiteral("*fresh* news"));
    ASSERT_TRUE(waitUntil([&] { return shownIds().first() == sales; })) << "a new message moves its row up";
    EXPECT_EQ(shownIds(), engineOrder());

    // A typing event for billing on its own channel.
    publish(billing, QStringLiteral("typing"),
            QJsonObject{{QStringLiteral("conversationId"), billing},
                        {QStringLiteral("agentId"), agentId},
                        {QStringLiteral("isTyping"), true}});
    ASSERT_TRUE(waitUntil([&] { return pane->delegate()->context().typing.contains(billing); }))
        << "the rows learn who is typing";
    // The header's badge shows the engine's unread total.
    EXPECT_EQ(pane->header()->badge()->count(), cubit->state().totalUnreadCount());
}

// Collects the area of the paint events a widget gets.
class PaintedArea : public QObject {
public:
    // Events still reach the widget: the filter only records them.
    explicit PaintedArea(QWidget *target) { target->installEventFilter(this); }
    QList<QRect> paints;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            // The bounding rect of the region, so a paint of two separate rows would be recorded
            // as the rectangle spanning both.
            paints << static_cast<QPaintEvent *>(event)->region().boundingRect();
        }
        return false;
    }
};

TEST_F(ChatsPaneTest, aTypingNoticeOrANewLastMessageRepaintsOnlyItsRow) {
    QList<qint64> ids;
    // Four conversations, each with a message, so all have times for the engine to order by.
    for (const char *name : {"Dora", "Carl", "Bea", "Abe"}) {
        ids << addConversation(QString::fromLatin1(name));
        backend.addAgentMessage(ids.last(), agentId, QStringLiteral("hello"));
    }
    openPane();
    for (const qint64 id : ids) {
        ASSERT_TRUE(waitUntil([&] { return !realtime.subscribers(ChatCubit::getChannel(id)).isEmpty(); }));
    }
    const QList<qint64> order = shownIds();
    PaintedArea painted(pane->listView()->viewport());
    // The first paints after opening are let through and dropped before anything is measured.
    testing_support::spin(std::chrono::milliseconds(100));
    painted.paints.clear();
    // The row is looked up when called, so after a move it gives the row's new place.
    const auto rowRect = [&](qint64 id) {
        return pane->listView()->visualRect(pane->filterModel()->index(int(shownIds().indexOf(id)), 0));
    };

    painted.paints.clear();
    const qint64 third = order[2];
    publish(third, QStringLiteral("typing"),
            QJsonObject{{QStringLiteral("conversationId"), third},
                        {QStringLiteral("agentId"), agentId},
                        {QStringLiteral("isTyping"), true}});
    ASSERT_TRUE(waitUntil([&] { return pane->delegate()->context().typing.contains(third); }));
    ASSERT_TRUE(waitUntil([&] { return !painted.paints.isEmpty(); }));
    // The first paint after the notice must be exactly that row's rectangle.
    EXPECT_EQ(painted.paints.first(), rowRect(third)) << "only the typing row";

    painted.paints.clear();
    const qint64 top = order[0];
    // The top row gets a newer message and so stays on top.
    agentSends(top, QStringLiteral("still first"));
    // Waits for the new content in the engine's state before looking at paints.
    ASSERT_TRUE(waitUntil([&] {
        const GetChatItem *item = cubit->state().conversations.find(top);
        return item && (*item)->lastMessage && (*(*item)->lastMessage)->content == u"still first";
    }));
    ASSERT_TRUE(waitUntil([&] { return !painted.paints.isEmpty(); }));
    EXPECT_EQ(painted.paints.first(), rowRect(top)) << "the first row stays first and alone is repainted";

    testing_support::spin(std::chrono::milliseconds(100));
    painted.paints.clear();
    const qint64 last = order[3];
    // The fourth row gets the newest message and moves to the top.
    agentSends(last, QStringLiteral("now first"));
    ASSERT_TRUE(waitUntil([&] { return shownIds().first() == last; }));
    ASSERT_TRUE(waitUntil([&] { return !painted.paints.isEmpty(); }));
    // After the move the mover sits in row 0 and order[2], the last row it passed, in row 3, so
    // their united rectangle covers rows 0 to 3 and nothing below.
    EXPECT_EQ(painted.paints.first(), rowRect(last).united(rowRect(order[2])))
        << "a row moving up repaints the rows it passes, no more";
}

TEST_F(ChatsPaneTest, searchNarrowsTheListAndAnEmptyResultOffersToClearIt) {
    addConversation(QStringLiteral("Support"), true);
    addConversation(QStringLiteral("Billing"), true);
    openPane();
    ChatListHeader *header = pane->header();
    QTest::mouseClick(header->searchToggle(), Qt::LeftButton);
    ASSERT_TRUE(header->isSearching());
    EXPECT_TRUE(header->searchField()->isVisible());

    // A leading blank and capitals: only Billing should remain.
    QTest::keyClicks(header->searchField(), QStringLiteral(" BILL"));
    ASSERT_EQ(pane->filterModel()->rowCount(), 1);
    EXPECT_EQ(ChatCubit::getChatName(pane->filterModel()->conversationAt(0)), QStringLiteral("Billing"));

    header->searchField()->setText(QStringLiteral("nothing like this"));
    // A query with no match switches to the empty-search page rather than an empty list.
    EXPECT_EQ(pane->listPage(), ChatsDesktopPane::ListPage::emptySearch);
    auto *said = pane->findChild<QLabel *>(QStringLiteral("noMatchText"));
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->text(), QStringLiteral("No results for \"nothing like this\""));
    // Markup in the query must show as typed.
    header->searchField()->setText(QStringLiteral("<b>nor this</b>"));
    EXPECT_EQ(said->text(), QStringLiteral("No results for \"<b>nor this</b>\"")) << "the query follows each change";
    EXPECT_EQ(said->textFormat(), Qt::PlainText) << "what was typed is never read as markup";
    // The second query is long enough to wrap; the label must be at least as tall as its text
    // needs at its width.
    for (const QString &query :
         {QStringLiteral("nothing like this"), QStringLiteral("a query long enough to need a second line of text")}) {
        header->searchField()->setText(query);
        // Lets the layout settle before heights are read.
        QApplication::processEvents();
        EXPECT_GE(said->height(), said->heightForWidth(said->width()))
            << "every line of the text is shown: " << query.toStdString() << " " << said->width() << "x"
            << said->height();
    }
    auto *clear = pane->findChild<QPushButton *>(QStringLiteral("clearSearchButton"));
    ASSERT_NE(clear, nullptr);
    {
        // Under the app's style sheet it stays a text button: its words on the page, no fill.
        ThemeManager::instance().apply();
        QApplication::processEvents();
        const QImage button = clear->grab().toImage();
        // The accent as the button itself resolves it; a filled background would show that colour
        // at the corner pixel (2, 2).
        const QColor accent = appColors(clear).accent;
        EXPECT_NE(button.pixelColor(2, 2).rgb(), accent.rgb()) << "a filled button hides its accent-coloured words";
    }
    // Clearing closes the search and brings back both rows.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_FALSE(header->isSearching());
    EXPECT_EQ(pane->listPage(), ChatsDesktopPane::ListPage::list);
    EXPECT_EQ(pane->filterModel()->rowCount(), 2);
}

// Escape where the keyboard is closes the search as its toggle does, with or without
// matches; the keyboard goes on in the list.
TEST_F(ChatsPaneTest, escapeClosesTheSearchAndHandsTheKeyboardToTheList) {
    addConversation(QStringLiteral("Support"), true);
    addConversation(QStringLiteral("Billing"), true);
    openPane();
    // Keyboard focus is only tracked in the active window, so the window is activated and waited
    // for.
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    ChatListHeader *header = pane->header();
    // Once with a query that matches and once with one that does not, so Escape is tried from both
    // pages.
    for (const QString &query : {QStringLiteral("bill"), QStringLiteral("nothing like this")}) {
        SCOPED_TRACE(query.toStdString());
        QTest::mouseClick(header->searchToggle(), Qt::LeftButton);
        ASSERT_TRUE(header->isSearching());
        // Opening the search puts the keyboard in its field.
        ASSERT_EQ(QApplication::focusWidget(), header->searchField());
        QTest::keyClicks(header->searchField(), query);
        ASSERT_LT(pane->filterModel()->rowCount(), 2);

        // The key goes to whichever widget has focus, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(header->isSearching());
        EXPECT_FALSE(header->searchField()->isVisible());
        EXPECT_TRUE(header->searchField()->text().isEmpty());
        EXPECT_EQ(pane->listPage(), ChatsDesktopPane::ListPage::list);
        EXPECT_EQ(pane->filterModel()->rowCount(), 2);
        EXPECT_EQ(QApplication::focusWidget(), pane->listView());
    }
}

TEST_F(ChatsPaneTest, aFirstPageThatFitsKeepsPullingPagesUntilNoneIsLeft) {
    for (int i = 0; i < 40; ++i) {
        addConversation(QStringLiteral("Conversation %1").arg(i));
    }
    // The pane is 200 pixels taller than forty rows, so every row fits and the list cannot scroll.
    openPane({1000, 40 * ChatListDelegate::rowHeight + 200});
    // The pane shows the engine's state on the next turn, so wait for the rows too.
    ASSERT_TRUE(waitUntil([&] { return !cubit->state().hasMoreConversations && pane->listModel()->rowCount() == 40; }));
    // A pause so that any further request would have shown up.
    QTest::qWait(100);
    // Offsets 0 and 30 mean pages of thirty: the second page brings the remaining ten and no third
    // request follows.
    EXPECT_EQ(offsetsAsked(backend), (QList<int>{0, 30})) << "a short page ends the list";
}

TEST_F(ChatsPaneTest, scrollingNearTheEndLoadsTheNextPageAndNothingBefore) {
    // Forty-five conversations: the first page of thirty overfills the default pane, so the list
    // scrolls.
    for (int i = 0; i < 45; ++i) {
        addConversation(QStringLiteral("Conversation %1").arg(i));
    }
    openPane();
    QTest::qWait(100);
    EXPECT_EQ(offsetsAsked(backend), (QList<int>{0})) << "a list that scrolls waits for the user";
    QScrollBar *bar = pane->listView()->verticalScrollBar();
    // The bar must be able to sit both just short of and just inside the load distance.
    ASSERT_GT(bar->maximum(), ChatsDesktopPane::loadMoreDistance);
    // Ten pixels short of the load distance from the end: no request.
    bar->setValue(bar->maximum() - ChatsDesktopPane::loadMoreDistance - 10);
    QTest::qWait(50);
    EXPECT_EQ(offsetsAsked(backend), (QList<int>{0}));
    // Ten pixels inside it: the next page is asked for and all 45 rows arrive.
    bar->setValue(bar->maximum() - ChatsDesktopPane::loadMoreDistance + 10);
    ASSERT_TRUE(waitUntil([&] { return pane->listModel()->rowCount() == 45; }));
    // Only the first two requests are checked, so a later one does not fail the test.
    EXPECT_EQ(offsetsAsked(backend).mid(0, 2), (QList<int>{0, 30}));
}

TEST_F(ChatsPaneTest, theRowMenuPinsAndMutesAndNamesTheReverseAfterwards) {
    addConversation(QStringLiteral("Support"));
    const qint64 billing = addConversation(QStringLiteral("Billing"));
    openPane();
    // Builds the menu from the conversation's current state each time and deletes it afterwards,
    // so the labels follow the latest pin and mute flags.
    const auto menuLabels = [&] {
        const GetChatItem conversation = *cubit->state().conversations.find(billing);
        std::unique_ptr<QMenu> menu(pane->contextMenuFor(conversation, nullptr));
        QStringList labels;
        for (QAction *action : menu->actions()) {
            labels << action->text();
        }
        return labels;
    };
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Pin"), QStringLiteral("Mute")}));

    {
        // The first action pins and the second mutes, as the labels above show; the menu is
        // deleted at the end of the block.
        std::unique_ptr<QMenu> menu(pane->contextMenuFor(*cubit->state().conversations.find(billing), nullptr));
        menu->actions().at(0)->trigger();
        menu->actions().at(1)->trigger();
    }
    // Waits for the engine to report both flags, not for the menu.
    ASSERT_TRUE(waitUntil([&] {
        const GetChatItem *c = cubit->state().conversations.find(billing);
        return (*c)->isPinned && (*c)->isMuted;
    }));
    ASSERT_TRUE(waitUntil([&] { return shownIds().first() == billing; })) << "a pinned conversation goes first";
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Unpin"), QStringLiteral("Unmute")}));
}

TEST_F(ChatsPaneTest, clickingARowOpensItsConversationAndEachSelectionGetsAFreshScreen) {
    const qint64 support = addConversation(QStringLiteral("Support"));
    const qint64 billing = addConversation(QStringLiteral("Billing"));
    backend.addAgentMessage(support, agentId, QStringLiteral("hello"));
    openPane();
    EXPECT_EQ(pane->conversationScreen(), nullptr) << "the placeholder shows until a conversation is chosen";

    const int supportRow = int(shownIds().indexOf(support));
    // The click selects in the engine at once; the screen follows later.
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {}, rowCentre(supportRow));
    ASSERT_EQ(cubit->state().selectedId(), support);
    ASSERT_TRUE(waitUntil([&] { return pane->conversationScreen() != nullptr; }));
    // A QPointer becomes null if the screen it points at is deleted, so the comparison below never
    // reads a freed object.
    QPointer<ConversationScreen> first = pane->conversationScreen();
    ASSERT_TRUE(waitUntil([&] { return first->model()->rowCount() == 1; })) << "the screen shows the thread";

    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {}, rowCentre(int(shownIds().indexOf(billing))));
    // Selecting another conversation gives a new screen object, not the old one refilled.
    ASSERT_TRUE(waitUntil([&] { return pane->conversationScreen() && pane->conversationScreen() != first.data(); }));
    EXPECT_EQ(cubit->state().selectedId(), billing);

    // Clearing the selection in the engine takes the screen away.
    cubit->clearSelectedConversation();
    ASSERT_TRUE(waitUntil([&] { return pane->conversationScreen() == nullptr; }));
}

TEST_F(ChatsPaneTest, theComposerSendsRepliesAndEditsThroughTheOpenConversation) {
    const qint64 support = addConversation(QStringLiteral("Support"), true);
    const qint64 question = backend.addAgentMessage(support, agentId, QStringLiteral("How can we help?"));
    // A copy of the agent's message made into the client's own: a new id, no agent sender, a
    // second later, so the thread holds two messages.
    FakeMessage own = backend.store().messages.value(question);
    own.id = question + 500;
    own.senderAgentId.reset();
    own.senderClientId = clientId;
    own.content = QStringLiteral("Mine");
    own.createdAt = own.createdAt.addSecs(1);
    backend.store().messages.insert(own.id, own);
    openPane();
    select(support);
    ASSERT_TRUE(
        waitUntil([&] { return pane->conversationScreen() && pane->conversationScreen()->model()->rowCount() == 2; }));
    ConversationScreen *screen = pane->conversationScreen();
    // Finds the thread's message with exactly this content, or an empty item when none has it.
    const auto messageWith = [&](const QString &content) {
        for (int row = 0; row < screen->model()->rowCount(); ++row) {
            if (screen->model()->messageAt(row)->content == content) {
                return screen->model()->messageAt(row);
            }
        }
        return GetChatMessagesItem();
    };
    // qobject_cast gives null when the composer is some other widget, which the next line catches.
    auto *bar = qobject_cast<MessageInputBar *>(screen->composer());
    ASSERT_NE(bar, nullptr) << "the composer sits in the screen's slot";

    // Own messages are quoted as the client's own, with their kind's icon.
    screen->startReply(messageWith(QStringLiteral("Mine")));
    ASSERT_TRUE(bar->replyPreview());
    EXPECT_EQ(bar->replyPreview()->senderLabel, FallbackTranslations::translate(QStringLiteral("you")));
    EXPECT_EQ(bar->replyPreview()->icon, QStringLiteral("chat_bubble"));
    EXPECT_FALSE(bar->findChild<QLabel *>(QStringLiteral("replyIcon"))->isHidden());
    // Starting a reply on another message replaces the quoted one.
    screen->startReply(messageWith(QStringLiteral("How can we help?")));
    EXPECT_TRUE(bar->hasReplyPreview());
    EXPECT_NE(bar->replyPreview()->senderLabel, FallbackTranslations::translate(QStringLiteral("you")));
    QTest::keyClicks(bar->field(), QStringLiteral("My order is late"));
    // Return sends: the field empties and the reply strip closes before the backend answers.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->text(), QString());
    EXPECT_FALSE(bar->hasReplyPreview()) << "the reply strip closes with the send";
    // The sent message is in the thread first, then the request reaches the backend.
    ASSERT_TRUE(waitUntil([&] { return screen->model()->rowCount() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }));
    // The message carries the id of the question it replied to.
    EXPECT_EQ(messageWith(QStringLiteral("My order is late"))->replyToMessageId, question);

    // The backend refuses: the text and the edit stay for another try.
    screen->startEdit(messageWith(QStringLiteral("How can we help?")));
    EXPECT_TRUE(bar->isEditing());
    EXPECT_FALSE(bar->attachButton()->isVisible());
    EXPECT_EQ(bar->text(), QStringLiteral("How can we help?"));
    QTest::keyClicks(bar->field(), QStringLiteral(" Today?"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/editChatMessage")) == 1; }));
    // Gives the refusal time to come back; the edit mode and the text must still be there.
    QTest::qWait(200);
    EXPECT_TRUE(bar->isEditing());
    EXPECT_EQ(bar->text(), QStringLiteral("How can we help? Today?")) << "nothing typed is lost";

    // An edit the backend takes ends the edit mode and clears the field.
    screen->startEdit(messageWith(QStringLiteral("Mine")));
    bar->setText(QStringLiteral("Mine, corrected"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    // The captured log is printed if the edit mode does not end.
    ASSERT_TRUE(waitUntil([&] { return !bar->isEditing(); })) << logLines.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(bar->text(), QString());
    // At least one, as the refused edit above already counted.
    EXPECT_GE(backend.countOf(QStringLiteral("/editChatMessage")), 1);

    // A media message's edit is of its caption, and the hint says so.
    EXPECT_EQ(bar->field()->placeholderText(), FallbackTranslations::translate(QStringLiteral("typeAMessage")));
    GetChatMessagesItem media = messageWith(QStringLiteral("Mine, corrected"));
    // A media message made from the corrected one, with a caption.
    media = media.with([](GetChatMessagesItemFields &m) {
        m.messageType = QStringLiteral("media");
        m.caption = QStringLiteral("Old caption");
    });
    screen->startEdit(media);
    // Editing media loads its caption, and the hint changes to say so.
    EXPECT_EQ(bar->field()->placeholderText(), FallbackTranslations::translate(QStringLiteral("editCaption")));
    EXPECT_EQ(bar->text(), QStringLiteral("Old caption"));
}

TEST_F(ChatsPaneTest, everyEditLoadsItsOwnTextAndAReplyKeepsWhatIsTyped) {
    const qint64 support = addConversation(QStringLiteral("Support"));
    const qint64 question = backend.addAgentMessage(support, agentId, QStringLiteral("How can we help?"));
    openPane();
    select(support);
    ASSERT_TRUE(
        waitUntil([&] { return pane->conversationScreen() && pane->conversationScreen()->model()->rowCount() == 1; }));
    ConversationScreen *screen = pane->conversationScreen();
    auto *bar = qobject_cast<MessageInputBar *>(screen->composer());
    ASSERT_NE(bar, nullptr);
    const GetChatMessagesItem first = screen->model()->messageAt(0);
    const GetChatMessagesItem second =
        first.with([](GetChatMessagesItemFields &f) { f.content = QStringLiteral("Second message"); });

    // An edit the backend refuses stays in edit mode with its text.
    backend.scriptReply(QStringLiteral("/editChatMessage"), FakeReply::error(500, QStringLiteral("down")));
    screen->startEdit(first);
    QTest::keyClicks(bar->field(), QStringLiteral(" Today?"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/editChatMessage")) == 1; }));
    QTest::qWait(100);
    // The refused edit keeps the composer in edit mode.
    ASSERT_TRUE(bar->isEditing());

    // Edit on another message brings that message's text, not the one left over.
    screen->startEdit(second);
    EXPECT_EQ(bar->text(), QStringLiteral("Second message"));

    // A reply started meanwhile ends the edit but keeps what is typed.
    screen->startReply(first);
    EXPECT_FALSE(bar->isEditing());
    EXPECT_EQ(bar->text(), QStringLiteral("Second message"));
    // first is the backend's question, as it appears in the thread.
    EXPECT_EQ(first->id.number(), question);
}

TEST_F(ChatsPaneTest, aTextTheBackendRefusesGoesBackToAnEmptyComposerOnly) {
    const qint64 support = addConversation(QStringLiteral("Support"));
    backend.addAgentMessage(support, agentId, QStringLiteral("How can we help?"));
    openPane();
    select(support);
    ASSERT_TRUE(
        waitUntil([&] { return pane->conversationScreen() && pane->conversationScreen()->model()->rowCount() == 1; }));
    ConversationScreen *screen = pane->conversationScreen();
    auto *bar = qobject_cast<MessageInputBar *>(screen->composer());
    ASSERT_NE(bar, nullptr);

    // Send replies come 300 ms late, and the next two are errors.
    backend.delayReplies(QStringLiteral("/sendChatMessage"), 300ms);
    backend.scriptReply(QStringLiteral("/sendChatMessage"), FakeReply::error(500, QStringLiteral("down")), 2);
    QTest::keyClicks(bar->field(), QStringLiteral("My order is late"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    // The field empties as soon as the send starts, before the refusal.
    EXPECT_EQ(bar->text(), QString());
    ASSERT_TRUE(waitUntil([&] { return bar->text() == QStringLiteral("My order is late"); }))
        << "the refused words are back";
    // The refused message is taken back out of the thread.
    EXPECT_TRUE(waitUntil([&] { return screen->model()->rowCount() == 1; })) << "the thread was rolled back";

    // Something typed while the send was on its way is not overwritten.
    bar->clear();
    QTest::keyClicks(bar->field(), QStringLiteral("first"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    // "second" is typed while the send of "first" still waits on its delayed reply.
    QTest::keyClicks(bar->field(), QStringLiteral("second"));
    // Two in the whole test: the refused send above and this one, which the second scripted error
    // also refuses.
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return session.notified.size() == 2; }));
    QTest::qWait(50);
    // The refused "first" is not put back, because the field was no longer empty when its refusal
    // arrived.
    EXPECT_EQ(bar->text(), QStringLiteral("second"));
}

TEST_F(ChatsPaneTest, aListThatFailsToLoadSaysSoAndLoadsOnRetry) {
    addConversation(QStringLiteral("Support"));
    // The first list request fails with a server error.
    backend.scriptReply(QStringLiteral("/getChats"), FakeReply::error(500, QStringLiteral("down")));
    // The pane is built here rather than with openPane, which would wait for rows that never come.
    ConversationServices services;
    services.chat = cubit.get();
    services.clientId = [this]() -> std::optional<qint64> { return clientId; };
    services.logger = &LoggerRepository::instance();
    pane = std::make_unique<ChatsDesktopPane>(services);
    pane->resize(1000, 700);
    pane->show();
    ASSERT_TRUE(waitUntil([&] { return pane->listPage() == ChatsDesktopPane::ListPage::failed; }))
        << "not shown as a list with no conversations";
    auto *retry = pane->findChild<QPushButton *>(QStringLiteral("loadFailedRetry"));
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->isVisible());
    // The retry asks again, and this time the list loads with its one conversation.
    retry->click();
    EXPECT_TRUE(waitUntil(
        [&] { return pane->listPage() == ChatsDesktopPane::ListPage::list && pane->listModel()->rowCount() == 1; }));
}

// A screen reader names every button that shows only an icon.
TEST_F(ChatsPaneTest, everyIconOnlyButtonHasAnAccessibleName) {
    // A conversation is opened so the buttons of its screen are among those checked.
    const qint64 support = addConversation(QStringLiteral("Support"), true);
    backend.addAgentMessage(support, agentId, QStringLiteral("hello"));
    openPane();
    select(support);
    ASSERT_TRUE(waitUntil([&] { return pane->conversationScreen() != nullptr; }));
    QTest::qWait(50);
    QStringList unnamed;
    // Buttons with visible text are skipped; each of the rest must give a screen reader a name.
    for (QAbstractButton *button : pane->findChildren<QAbstractButton *>()) {
        if (!button->text().isEmpty()) {
            continue;
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        if (accessible == nullptr || accessible->text(QAccessible::Name).isEmpty()) {
            // Object names are collected so a failure lists every unnamed button at once.
            unnamed << button->objectName();
        }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

// Reply from the hover bar and edit from the menu leave the caret in the field, so what
// the user types next lands there; the edit shows what is edited and can be given up.
TEST_F(ChatsPaneTest, replyAndEditPutTheCaretInTheComposerAndAnEditCanBeGivenUp) {
    const qint64 support = addConversation(QStringLiteral("Support"), true);
    const qint64 question = backend.addAgentMessage(support, agentId, QStringLiteral("How can we help?"));
    FakeMessage own = backend.store().messages.value(question);
    own.id = question + 500;
    own.senderAgentId.reset();
    own.senderClientId = clientId;
    // Two lines, to show how the edit strip treats a line break.
    own.content = QStringLiteral("My parcel\nnever came");
    own.createdAt = own.createdAt.addSecs(1);
    backend.store().messages.insert(own.id, own);
    openPane();
    select(support);
    ASSERT_TRUE(
        waitUntil([&] { return pane->conversationScreen() && pane->conversationScreen()->model()->rowCount() == 2; }));
    ConversationScreen *screen = pane->conversationScreen();
    auto *bar = qobject_cast<MessageInputBar *>(screen->composer());
    ASSERT_NE(bar, nullptr);
    // Focus checks need the active window.
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    // The thread's order is not assumed: the agent's message is picked out by its id.
    const bool agentsFirst = screen->model()->messageAt(0)->id.number() == question;
    const GetChatMessagesItem agents = screen->model()->messageAt(agentsFirst ? 0 : 1);
    const GetChatMessagesItem mine = screen->model()->messageAt(agentsFirst ? 1 : 0);
    // Types into whatever widget has focus, so the text reaches the composer only if the action
    // moved the caret there.
    const auto typeWhereTheFocusIs = [](const QString &text) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, text);
    };

    // Focus starts in the list, so a move to the field can only come from the action.
    pane->listView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return pane->listView()->hasFocus(); }));
    screen->messageActions()->perform(MessageAction::reply, agents, {});
    EXPECT_TRUE(bar->hasReplyPreview());
    EXPECT_EQ(QApplication::focusWidget(), bar->field());
    typeWhereTheFocusIs(QStringLiteral("Hello"));
    EXPECT_EQ(bar->text(), QStringLiteral("Hello"));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->hasReplyPreview()) << "Escape gives up the reply";
    // Empties the field so the edit below starts from nothing left over.
    bar->clear();

    pane->listView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return pane->listView()->hasFocus(); }));
    screen->messageActions()->perform(MessageAction::edit, mine, {});
    ASSERT_TRUE(bar->isEditing());
    EXPECT_EQ(QApplication::focusWidget(), bar->field());
    EXPECT_TRUE(bar->hasEditStrip());
    QStringList stripTexts;
    for (const QLabel *label : bar->editStrip()->findChildren<QLabel *>()) {
        stripTexts << label->text();
    }
    // The strip shows the message on one line: the line break becomes a space.
    EXPECT_EQ(stripTexts, (QStringList{QStringLiteral("Editing message"), QStringLiteral("My parcel never came")}));
    typeWhereTheFocusIs(QStringLiteral(" at all"));
    // The typed text lands at the end of the loaded text, where the caret was left.
    EXPECT_EQ(bar->text(), QStringLiteral("My parcel\nnever came at all"));

    // The strip's close button gives the edit up: nothing is sent and the field empties.
    auto *cancel = bar->editStrip()->findChild<QToolButton *>(QStringLiteral("cancelEditButton"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(bar->isEditing());
    EXPECT_FALSE(screen->editingMessage().has_value());
    EXPECT_FALSE(bar->hasEditStrip());
    EXPECT_EQ(bar->text(), QString());

    // So does Escape in the field; the next Enter sends a new message, not an edit.
    screen->messageActions()->perform(MessageAction::edit, mine, {});
    ASSERT_TRUE(bar->isEditing());
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isEditing());
    // After Escape, Enter sends a new message.
    QTest::keyClicks(bar->field(), QStringLiteral("A new question"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }));
    EXPECT_EQ(backend.countOf(QStringLiteral("/editChatMessage")), 0);
}

// Saves the composer's editing strip under a thread holding an emoji-only message, in
// both themes, for a look by eye.
TEST_F(ChatsPaneTest, rendersAnEditInProgressAndAnEmojiOnlyMessageInBothThemes) {
    const qint64 support = addConversation(QStringLiteral("Support Team"), true);
    const qint64 question = backend.addAgentMessage(support, agentId, QStringLiteral("How was the delivery?"));
    // A message of three emoji and nothing else.
    backend.addAgentMessage(support, agentId, QString::fromUtf8("\U0001F600\U0001F389\U0001F44D"));
    FakeMessage own = backend.store().messages.value(question);
    own.id = question + 500;
    own.senderAgentId.reset();
    own.senderClientId = clientId;
    own.content = QStringLiteral("It came a day late, but everything was in the box");
    // A minute after the question, so it is the newest of the three.
    own.createdAt = own.createdAt.addSecs(60);
    backend.store().messages.insert(own.id, own);
    openPane({1100, 640});
    select(support);
    ASSERT_TRUE(
        waitUntil([&] { return pane->conversationScreen() && pane->conversationScreen()->model()->rowCount() == 3; }));
    ConversationScreen *screen = pane->conversationScreen();
    auto *bar = qobject_cast<MessageInputBar *>(screen->composer());
    ASSERT_NE(bar, nullptr);
    // The client's message is found by its id to start the edit.
    const std::optional<int> row = screen->model()->rowOf(MessageId::fromNumber(own.id));
    ASSERT_TRUE(row.has_value());
    screen->startEdit(screen->model()->messageAt(*row));
    ASSERT_TRUE(bar->hasEditStrip());

    // The folder comes from CHATS_PANE_SCREENSHOTS, else the system's temp folder.
    const QString folder = qEnvironmentVariable("CHATS_PANE_SCREENSHOTS", QDir::tempPath());
    for (const bool dark : {false, true}) {
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::instance().apply();
        // A short wait for the theme's repaint before grabbing.
        QTest::qWait(150);
        const QImage image = pane->grab().toImage();
        // The grab must be the pane's full size.
        EXPECT_EQ(image.size(), QSize(1100, 640));
        image.save(QDir(folder).filePath(dark ? QStringLiteral("chats_pane_edit_dark.png")
                                              : QStringLiteral("chats_pane_edit_light.png")));
    }
    // The test ends in the light theme, whatever mode was set before.
    ThemeManager::instance().setThemeMode(ThemeMode::light);
    ThemeManager::instance().apply();
}

// Saves the pane with a conversation open in both themes, for a look by eye.
TEST_F(ChatsPaneTest, rendersWithAConversationOpenInBothThemes) {
    const qint64 support = addConversation(QStringLiteral("Support Team"), true);
    const qint64 billing = addConversation(QStringLiteral("Billing"), true);
    // A name starting with an accented letter, then a long one.
    const qint64 sales = addConversation(QStringLiteral("Élodie Sales"), true);
    addConversation(QStringLiteral("Shipping questions with a rather long name"), true);
    // Messages with bold, italic, a link and code, for the list previews.
    backend.addAgentMessage(billing, agentId,
                            QStringLiteral("Your **invoice** for May is ready: https://example.test/i"));
    backend.addAgentMessage(support, agentId, QStringLiteral("Hi! How can we *help* you today?"));
    backend.addAgentMessage(sales, agentId, QStringLiteral("Here is `the code` you asked for"));
    openPane({1100, 640});
    const int row = int(shownIds().indexOf(support));
    // Opens support so the pictures show a conversation beside the list.
    QTest::mouseClick(pane->listView()->viewport(), Qt::LeftButton, {}, rowCentre(row));
    ASSERT_TRUE(
        waitUntil([&] { return pane->conversationScreen() && pane->conversationScreen()->model()->rowCount() > 0; }));
    {
        // Billing is pinned and muted so rows with those flags appear in the pictures.
        std::unique_ptr<QMenu> menu(pane->contextMenuFor(*cubit->state().conversations.find(billing), nullptr));
        menu->actions().at(0)->trigger();
        menu->actions().at(1)->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return (*cubit->state().conversations.find(billing))->isPinned; }));

    const QString folder = qEnvironmentVariable("CHATS_PANE_SCREENSHOTS", QDir::tempPath());
    for (const bool dark : {false, true}) {
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::instance().apply();
        QTest::qWait(150);
        const QImage image = pane->grab().toImage();
        EXPECT_EQ(image.size(), QSize(1100, 640));
        image.save(QDir(folder).filePath(dark ? QStringLiteral("chats_pane_dark.png")
                                              : QStringLiteral("chats_pane_light.png")));
    }
    // Ends in the light theme, as the test above does.
    ThemeManager::instance().setThemeMode(ThemeMode::light);
    ThemeManager::instance().apply();
}

}  // namespace
