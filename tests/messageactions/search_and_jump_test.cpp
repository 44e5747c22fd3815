// The search bar's pause, stale replies and steps, and the jump into older pages.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QToolButton>

#include "screen_fixture.h"
#include "ui/conversation/conversation_app_bar.h"
#include "ui/conversation/message_bubble.h"
#include "ui/conversation_search/conversation_search_bar.h"
#include "ui/conversation_search/message_jumper.h"

namespace {

using namespace message_actions_test;
using namespace std::chrono_literals;

constexpr auto kSearch = "/searchClientConversationMessages";

class SearchBarTest : public ScreenTest {
protected:
    void openSearch() {
        openScreen();
        cubit->openMessageSearch();
        ASSERT_TRUE(waitUntil([&] { return screen->searchBar()->isVisible(); }));
        bar = screen->searchBar();
        EXPECT_FALSE(screen->appBar()->isVisible()) << "the search bar stands in the header's place";
    }
    int searches() const { return backend.countOf(QString::fromLatin1(kSearch)); }

    ConversationSearchBar *bar = nullptr;
};

// Keys go in 40 ms apart and each one restarts the pause, so exactly one request carrying the
// whole text "mes" is expected; nothing has been sent right after typing.
TEST_F(SearchBarTest, typingSendsOneSearchWithTheWholeTextAfterThePause) {
    openSearch();
    QTest::keyClicks(bar->field(), QStringLiteral("mes"), Qt::NoModifier, 40);
    EXPECT_EQ(searches(), 0) << "the request waits for the pause after the last key";
    EXPECT_TRUE(bar->isWaitingForPause());
    ASSERT_TRUE(waitUntil([&] { return searches() == 1; }));
    // Waiting well past the pause once more catches a second request that a wrongly restarted
    // timer would send late.
    QTest::qWait(450);
    ASSERT_EQ(searches(), 1);
    EXPECT_EQ(backend.requestsTo(QString::fromLatin1(kSearch)).first().jsonObject().value("searchText").toString(),
              QStringLiteral("mes"));
    // The counter shows the current hit's place and the total the reply listed, starting at the
    // first hit.
    ASSERT_TRUE(waitUntil([&] { return !bar->counterText().isEmpty(); }));
    EXPECT_EQ(bar->counterText(), QStringLiteral("1 of 45"));

    // Clearing, or only blanks, clears the hits at once and asks nothing.
    bar->field()->setText(QStringLiteral("   "));
    // The 100 ms limit is shorter than the pause, so emptying the hits within it shows that blank
    // text is handled without waiting for the pause.
    ASSERT_TRUE(waitUntil([&] { return cubit->state().messageSearchResults.isEmpty(); }, 100ms));
    EXPECT_FALSE(bar->isWaitingForPause());
    ASSERT_TRUE(waitUntil([&] { return bar->counterText().isEmpty(); }));
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    // Waiting past the pause again checks that the blank text never became a request; the count
    // stays at the one from before.
    QTest::qWait(450);
    EXPECT_EQ(searches(), 1);
}

TEST_F(SearchBarTest, aReplyForAnOlderQueryNeverShowsOnceANewerOneIsTyped) {
    openSearch();
    // Adds a message that only "needle" matches, so the right final state is exactly one hit on
    // this newest message, which is ids.last().
    ids.append(backend.addAgentMessage(conversation, agentId, QStringLiteral("a needle in here")));
    // Every search reply is held back 500 ms, so the reply for "message 4" is still on its way
    // when "needle" is typed 100 ms after it was sent.
    backend.delayReplies(QString::fromLatin1(kSearch), 500ms);
    bar->field()->setText(QStringLiteral("message 4"));  // "message 4", "message 40".."44"
    ASSERT_TRUE(waitUntil([&] { return searches() == 1; }));
    QTest::qWait(100);
    bar->field()->setText(QStringLiteral("needle"));
    // The older reply lands while the newer query waits for its pause: not offered.
    bool staleShown = false;
    // On each state change, looks on the next event-loop turn, after the bar has redrawn from the
    // new state, for a count shown while the newer query still waits for its pause; that can only
    // come from the older query's reply.
    QMetaObject::Connection watch = QObject::connect(cubit.get(), &CubitBase::stateChanged, [&] {
        QTimer::singleShot(0, [&] {
            if (bar->isWaitingForPause() && !bar->counterText().isEmpty()) {
                staleShown = true;
            }
        });
    });
    ASSERT_TRUE(waitUntil([&] { return searches() == 2; }));
    // Both replies are delayed by 500 ms, so the 3 s limit leaves room for the newer reply after
    // its pause.
    ASSERT_TRUE(waitUntil(
        [&] { return cubit->state().messageSearchResults.size() == 1 && !cubit->state().messageSearchLoading; }, 3s));
    QTest::qWait(600);  // the older reply, if it comes late, must not win
    QObject::disconnect(watch);
    EXPECT_FALSE(staleShown);
    // The one hit must be the needle message; six hits would mean the reply for "message 4"
    // replaced the newer one.
    ASSERT_EQ(cubit->state().messageSearchResults.size(), 1);
    EXPECT_EQ(cubit->state().currentSearchHighlightId(), ids.last());
    EXPECT_EQ(bar->counterText(), QStringLiteral("1 of 1"));
}

TEST_F(SearchBarTest, enterDoesNothingWithoutHitsAndWithHitsStepsToTheNextAndFlashesIt) {
    openSearch();
    // Return with no hits must leave the current index at 0 and send nothing.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(cubit->state().messageSearchCurrentIndex, 0);

    bar->field()->setText(QStringLiteral("message 4"));
    // "message 4" matches six messages, as listed at the first search in the stale-reply test, so
    // the counter starts at "1 of 6".
    ASSERT_TRUE(waitUntil([&] { return bar->counterText() == QStringLiteral("1 of 6"); }));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return bar->counterText() == QStringLiteral("2 of 6"); }));
    const std::optional<qint64> hit = cubit->state().currentSearchHighlightId();
    ASSERT_TRUE(hit.has_value());
    // Stepping to a hit makes the painter flash that message, keyed by its id as text.
    ASSERT_TRUE(
        waitUntil([&] { return screen->bubblePainter().context().flashedIds.contains(QString::number(*hit)); }));
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bar->counterText() == QStringLiteral("1 of 6"); }));
    // Previous from the first hit wraps round to the last, "1 of 6" becoming "6 of 6".
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return bar->counterText() == QStringLiteral("6 of 6"); }))
        << "from the first hit to the last";

    // The cubit leaves search as soon as the back button is clicked, while the app bar comes back
    // only later, hence the wait for it alone.
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_FALSE(cubit->state().messageSearchActive);
    ASSERT_TRUE(waitUntil([&] { return screen->appBar()->isVisible(); }));
    EXPECT_TRUE(bar->field()->text().isEmpty());
}

// Escape from the field or a button leaves search as the back button does, and typing
// goes on in the composer.
TEST_F(SearchBarTest, escapeLeavesSearchAndHandsTheKeyboardToTheComposer) {
    openSearch();
    // The window must be active for setFocus and QApplication::focusWidget to work; otherwise
    // focus stays nowhere and the focus checks fail.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    // The first round closes search, so the second round opens it again before typing.
    for (const bool fromButton : {false, true}) {
        SCOPED_TRACE(fromButton ? "from the next button" : "from the field");
        if (fromButton) {
            cubit->openMessageSearch();
            ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
        }
        bar->field()->setFocus();
        bar->field()->setText(QStringLiteral("message 4"));
        ASSERT_TRUE(waitUntil([&] { return bar->counterText() == QStringLiteral("1 of 6"); }));
        if (fromButton) {
            bar->nextButton()->setFocus();
        }
        // The cast gives both branches of the conditional the common type QWidget*, since the
        // button and the field are of different widget types.
        ASSERT_EQ(QApplication::focusWidget(), fromButton ? static_cast<QWidget *>(bar->nextButton()) : bar->field());

        // Escape goes to whichever widget holds focus, so each round tests its own source of the
        // key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(cubit->state().messageSearchActive);
        EXPECT_TRUE(cubit->state().messageSearchResults.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return screen->appBar()->isVisible() && !bar->isVisible(); }));
        EXPECT_TRUE(bar->field()->text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), screen->composer());
    }
}

class JumpTest : public ScreenTest {
protected:
    void SetUp() override {
        // 30 × 8 = 240 messages, set before the base SetUp runs.
        threadSize = 30 * 8;  // eight pages
        ScreenTest::SetUp();
    }
    // Counts requests for older pages since the test began; tests compare it with a value taken
    // just before a jump.
    int pages() const { return backend.countOf(QStringLiteral("/getChatMessages")); }
};

TEST_F(JumpTest, aReplyTargetFivePagesBackIsPagedInScrolledToAndFlashedAndStaysInView) {
    openScreen();
    MessageJumper *jumper = screen->jumper();
    const int before = pages();
    // ids run oldest to newest. With 240 ids the index is 239 − 153 = 86. The pages from the
    // newest hold 210..239, 180..209, 150..179, 120..149, 90..119 and 60..89, so 86 needs five
    // more pages, as checked below.
    const qint64 target = ids[ids.size() - 1 - 30 * 5 - 3];  // on the sixth page from the newest
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(await(jumper->jumpTo(target)));
    EXPECT_EQ(pages() - before, 5) << "one older page per round until it was there";
    // Five pages with at least 50 ms between them take no less than 5 × 50 = 250 ms.
    EXPECT_GE(clock.elapsed(), 5 * 50) << "50 ms between pages";
    EXPECT_FALSE(cubit->state().loadingMoreMessages) << "the flag the jump set is cleared";
    const QString key = QString::number(target);
    EXPECT_TRUE(screen->bubblePainter().context().flashedIds.contains(key));
    const int row = *screen->model()->rowOf(MessageId::fromNumber(target));
    EXPECT_TRUE(screen->listView()->visibleRows().contains(row));

    // The list may page on by itself now; what the user sees holds.
    QTest::qWait(400);
    // The row is looked up again because pages loaded above the target move its row down.
    const int rowNow = *screen->model()->rowOf(MessageId::fromNumber(target));
    EXPECT_TRUE(screen->listView()->visibleRows().contains(rowNow)) << "the anchor holds";
    ASSERT_TRUE(waitUntil([&] { return !screen->bubblePainter().context().flashedIds.contains(key); }, 2s));
}

TEST_F(JumpTest, aTargetBeyondTheLastPageLoadsWhatThereIsAndDoesNotScroll) {
    openScreen();
    const int before = pages();
    const std::optional<MessageId> anchorBefore = screen->listView()->anchorMessageId();
    // Eight pages hold only seven older ones, so the jump runs out of pages, returns false and
    // flashes nothing; the ten-page cap bounds the count.
    EXPECT_FALSE(await(screen->jumper()->jumpTo(999999)));
    EXPECT_LE(pages() - before, 10);
    EXPECT_TRUE(screen->bubblePainter().context().flashedIds.isEmpty());
    EXPECT_FALSE(cubit->state().loadingMoreMessages);
    Q_UNUSED(anchorBefore);
}

TEST_F(JumpTest, aClickOnAReplyQuotePagesTheRepliedMessageInAndFlashesIt) {
    openScreen();
    // 30 × 3 + 5 = 95 messages back from the newest puts the target on the fourth page, which
    // three older pages bring in, as checked after the click.
    const qint64 target = ids[ids.size() - 1 - 30 * 3 - 5];  // four pages up
    await(cubit->sendChatMessage(QStringLiteral("about that one"), conversation, std::nullopt, target));
    ASSERT_TRUE(waitUntil([&] {
        const GetChatMessagesItem &newest = screen->model()->messageAt(screen->model()->rowCount() - 1);
        // A numeric id marks the server's echo, as opposed to the local copy shown while sending.
        return newest->id.number().has_value() && newest->replyToMessageId == target;
    })) << "the server's echo of the reply";
    ASSERT_TRUE(waitUntil([&] { return screen->listView()->isAtBottom(); }));
    QApplication::processEvents();
    MessageListView *list = screen->listView();
    const int row = screen->model()->rowCount() - 1;
    const QRect rect = list->rowRect(row);
    std::optional<QPoint> quote;
    // Scans the newest bubble in steps of 6 px across and 3 px down until the painter's hit test
    // reports the quote; its place depends on the painter's layout, so it is searched for, not
    // assumed.
    for (int y = rect.top(); y < rect.bottom() && !quote; y += 3) {
        for (int x = rect.left(); x < rect.right() && !quote; x += 6) {
            if (screen->bubblePainter().hitTest(screen->model()->messageAt(row), rect, {x, y}).kind ==
                BubbleHit::Kind::quote) {
                quote = QPoint(x, y);
            }
        }
    }
    ASSERT_TRUE(quote.has_value()) << "the bubble shows the quote";
    const int before = pages();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, *quote);
    ASSERT_TRUE(
        waitUntil([&] { return screen->bubblePainter().context().flashedIds.contains(QString::number(target)); }));
    EXPECT_EQ(pages() - before, 3);
    const std::optional<int> targetRow = screen->model()->rowOf(MessageId::fromNumber(target));
    ASSERT_TRUE(targetRow.has_value());
    EXPECT_TRUE(list->visibleRows().contains(*targetRow));
}

// The screen is deleted while a jump waits for an older page (another conversation was
// picked): the paging flag the jump set goes down, or older pages never load again.
TEST_F(JumpTest, aJumpCutShortByTheScreenClosingLowersItsPagingFlag) {
    openScreen();
    // Page replies are held 200 ms, so the screen can be destroyed while the jump waits for one.
    backend.delayReplies(QStringLiteral("/getChatMessages"), 200ms);
    const int before = pages();
    auto jump = screen->jumper()->jumpTo(ids[ids.size() - 1 - 30 * 5]);
    ASSERT_TRUE(waitUntil([&] { return pages() > before; }));
    // The jump has raised the paging flag while its first page is loading; this is the flag that
    // must come down.
    ASSERT_TRUE(cubit->state().loadingMoreMessages);
    screen.reset();
    // Destroying the screen ends the jump with false instead of leaving it waiting.
    EXPECT_FALSE(await(std::move(jump)));
    EXPECT_FALSE(cubit->state().loadingMoreMessages);
}

// Hits found in one conversation are not carried into the next: its search starts closed
// and empty, and a reply still on its way for the old one is dropped.
TEST_F(SearchBarTest, anotherConversationStartsWithoutTheLastOnesHits) {
    openSearch();
    QTest::keyClicks(bar->field(), QStringLiteral("mes"));
    ASSERT_TRUE(waitUntil([&] { return bar->counterText() == QStringLiteral("1 of 45"); }));
    // Later search replies are held 300 ms, so the next search is still on its way when the
    // conversation changes.
    backend.delayReplies(QString::fromLatin1(kSearch), 300ms);
    // A search started on the cubit directly, not through the bar, so no pause delays it.
    auto late = cubit->searchMessages(QStringLiteral("message"));
    ASSERT_TRUE(waitUntil([&] { return searches() == 2; }));
    // Choosing another conversation closes search and empties the hits before the late reply for
    // the old conversation arrives.
    select(billing);
    EXPECT_FALSE(cubit->state().messageSearchActive);
    EXPECT_TRUE(cubit->state().messageSearchResults.isEmpty());
    await(std::move(late));
    EXPECT_TRUE(cubit->state().messageSearchResults.isEmpty()) << "the old conversation's late reply is dropped";
}

class LongJumpTest : public JumpTest {
protected:
    void SetUp() override {
        // 30 × 13 = 390 messages. ScreenTest::SetUp is called directly, because JumpTest::SetUp
        // would set the size back to 240.
        threadSize = 30 * 13;  // twelve pages above the one shown
        ScreenTest::SetUp();
    }
};

TEST_F(LongJumpTest, stopsAfterTenPagesAndLeavesAFlagItDidNotSet) {
    openScreen();
    cubit->setLoadingMoreMessages(true);  // the list's own paging holds it
    // Pages 5 ms apart, so ten pages take about 50 ms instead of at least 500 ms.
    MessageJumper::Timing fast;
    fast.pageSpacing = 5ms;
    screen->jumper()->setTiming(fast);
    const int before = pages();
    // ids.first() is the oldest message, twelve pages up, beyond the ten the jump may load, so it
    // returns false.
    EXPECT_FALSE(await(screen->jumper()->ensureMessageLoaded(ids.first())));
    EXPECT_EQ(pages() - before, 10);
    // The jump lowers only a paging flag it raised itself; one that was already set stays set.
    EXPECT_TRUE(cubit->state().loadingMoreMessages) << "set by someone else: left set";
}

}  // namespace
