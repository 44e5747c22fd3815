// The floating call bubble over a page: shown while connected, clamped when dropped, and
// its menu running the call's actions.
#include "ui/call/call_floater.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "chat_fixture.h"
#include "engine_fixture.h"
#include "layouts/call_bubble_pages.h"
#include "localization/translations.h"
#include "screens/chats/chats_desktop_pane.h"
#include "ui/call/floating_call_bubble.h"

namespace {

using namespace std::chrono_literals;

TEST(FloatingCallBubbleClamp, KeepsTheDroppedBubbleInsideTheArea) {
    const QSize area(800, 600);
    struct Case {
        const char *name;
        QPoint drop, landed;
    };
    const Case cases[] = {
        {"inside", {300, 200}, {300, 200}},
        {"beyond the right edge", {900, 200}, {640, 200}},
        {"beyond the bottom", {100, 700}, {100, 544}},
        {"above and left", {-30, -10}, {0, 0}},
    };
    // Streaming the case name labels any failing expectation with the case that broke.
    for (const Case &c : cases) {
        EXPECT_EQ(FloatingCallBubble::clampedPosition(c.drop, area), c.landed) << c.name;
    }
}

class CallFloaterTest : public calls_test::EngineTest {
protected:
    // Translations are preloaded before the floater is built, so its labels can be compared with
    // translate().
    void SetUp() override {
        FallbackTranslations::preload();
        EngineTest::SetUp();
        CallFloater::Services services;
        services.calls = calls.get();
        services.engine = engine.get();
        // Counting calls lets the test see that the menu's first item ran the go-to-call service.
        services.goToCall = [this] { ++wentToCall; };
        floater = std::make_unique<CallFloater>(new QWidget, services);
        floater->resize(800, 600);
        floater->show();
    }
    void TearDown() override {
        // The floater goes first because it holds raw pointers to the engine and call state that
        // EngineTest::TearDown releases.
        floater.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<CallFloater> floater;
    int wentToCall = 0;
};

TEST_F(CallFloaterTest, TheBubbleShowsOnlyWhileConnectedAndItsMenuRunsAnItemAndCollapses) {
    // refreshNow applies the current call state at once. With no call connected, the bubble stays
    // hidden.
    floater->refreshNow();
    EXPECT_FALSE(floater->bubble()->isVisible());
    connect();
    floater->refreshNow();
    FloatingCallBubble *bubble = floater->bubble();
    ASSERT_TRUE(bubble->isVisible());

    // A click inside the bubble at (20, 20) opens its menu.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(bubble->isExpanded());
    const QList<QToolButton *> items = bubble->menuItems();
    // There are four items. Index 0 returns to the call and index 1 mutes, which the translated
    // label confirms.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(1)->text(), FallbackTranslations::translate(QStringLiteral("mute")));
    items.at(0)->click();
    EXPECT_EQ(wentToCall, 1);
    EXPECT_FALSE(bubble->isExpanded());

    // Running an item collapsed the menu, so it is opened again before the next choice.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 20));
    bubble->menuItems().at(1)->click();  // mute
    // The mute reaches the fake voice asynchronously, so the test polls its recorded mutes for up
    // to five seconds.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !voice.mutes.isEmpty(); }, 5s));
    EXPECT_FALSE(bubble->isExpanded());
}

// The call engine with its fakes, held beside the chat fixture.
struct CallEngine : calls_test::EngineTest {
    // An empty TestBody makes the gtest fixture concrete, so it can be a plain member. The
    // using-declarations expose its protected parts to the chats-page fixture.
    void TestBody() override {}
    using EngineTest::calls;
    using EngineTest::connect;
    using EngineTest::engine;
    using EngineTest::phase;
    using EngineTest::SetUp;
    using EngineTest::TearDown;
    using EngineTest::voice;
};

// The chats page as the running application shows it: inside the call floater.
class ChatsPageBubbleTest : public chat_test::ChatTest {
protected:
    // Both fixtures are set up before the page is built, because the page takes the chat cubit and
    // the call engine from them.
    void SetUp() override {
        FallbackTranslations::preload();
        ChatTest::SetUp();
        call.SetUp();
        addConversation(QStringLiteral("Support"));
        ConversationServices conversation;
        conversation.chat = cubit.get();
        conversation.clientId = [this]() -> std::optional<qint64> { return clientId; };
        conversation.logger = &LoggerRepository::instance();
        // The page is built as the application builds it. The cast checks that the chats page
        // really comes wrapped in a CallFloater, with no go-to-call service.
        page.reset(qobject_cast<CallFloater *>(
            chatsPage(conversation, CallFloater::Services{call.calls.get(), call.engine.get(), {}})));
        ASSERT_NE(page, nullptr) << "the chats page lies under the call bubble";
        // The chats pane is the floater's child, under its bubble.
        pane = qobject_cast<ChatsDesktopPane *>(page->child());
        ASSERT_NE(pane, nullptr);
        page->resize(1000, 700);
        page->show();
    }
    void TearDown() override {
        // Teardown runs in reverse: the page first, then the call engine it points into, then the
        // chat fixture.
        page.reset();
        call.TearDown();
        ChatTest::TearDown();
    }
    // Opens the bubble's menu and clicks its item at `index`.
    void choose(int index) {
        // An ASSERT here only leaves this helper, so callers still run their later checks.
        FloatingCallBubble *bubble = page->bubble();
        QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(bubble->isExpanded());
        bubble->menuItems().at(index)->click();
        EXPECT_FALSE(bubble->isExpanded());
    }

    CallEngine call;
    ChatsDesktopPane *pane = nullptr;
    std::unique_ptr<CallFloater> page;
};

TEST_F(ChatsPageBubbleTest, AConnectedCallIsMutedAndEndedFromTheChatsPageThroughTheBubble) {
    FloatingCallBubble *bubble = page->bubble();
    EXPECT_FALSE(bubble->isVisible());
    call.connect();
    // No refreshNow is called here, so the bubble must appear through the state change alone.
    ASSERT_TRUE(testing_support::waitUntil([&] { return bubble->isVisible(); }, 5s));
    // Over the page, not under it: a click at the bubble reaches the bubble.
    EXPECT_EQ(page->childAt(bubble->geometry().center()), bubble);
    EXPECT_TRUE(pane->isVisible());

    choose(1);  // mute
    // Exactly one mute request, with true, must reach the voice. The item's label then turns to
    // "unmute".
    ASSERT_TRUE(testing_support::waitUntil([&] { return call.voice.mutes == QList<bool>{true}; }, 5s));
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return bubble->menuItems().at(1)->text() == FallbackTranslations::translate(QStringLiteral("unmute")); },
        5s));

    // Index 2 ends the call. The bubble hides once the engine is back to idle.
    choose(2);  // end
    ASSERT_TRUE(testing_support::waitUntil([&] { return call.phase() == VoipCallState::Phase::idle; }, 5s));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !bubble->isVisible(); }, 5s));
}

}  // namespace
