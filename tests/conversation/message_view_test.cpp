// The painted thread: bubbles, the list view's anchor, status icons, time labels and the backdrop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "blocs/chat/message_list_model.h"
#include "event_loop.h"
#include "localization/localizations.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/conversation/chat_background.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/message_bubble.h"
#include "ui/conversation/message_list_view.h"
#include "ui/conversation/message_status_icon.h"
#include "ui/emoji/emoji_font.h"

namespace {

// The current client's id. Every fixture puts it in BubbleContext, and messages whose sender is
// kMe are the own messages.
constexpr qint64 kMe = 42;

// Each id adds 30 seconds to a fixed base time, so a thread built from rising ids is also in time
// order. An empty content falls back to the numbered long text.
GetChatMessagesItem message(qint64 id, const QString &content = {}, std::optional<qint64> sender = std::nullopt) {
    GetChatMessagesItemFields f;
    f.id = MessageId::fromNumber(id);
    f.content = content.isEmpty() ? QStringLiteral(
                                        "message number %1, long enough to wrap once or twice in a narrow "
                                        "list so that rows differ in height")
                                        .arg(id)
                                  : content;
    f.createdAt = QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC).addSecs(id * 30);
    f.conversationId = 7;
    f.senderClientId = sender;
    f.messageType = QStringLiteral("text");
    return GetChatMessagesItem(std::move(f));
}

// Every id divisible by 3 is sent by kMe and the rest carry no sender client id, so a thread mixes
// own and other bubbles.
MessageThread thread(qint64 first, qint64 last) {
    QList<GetChatMessagesItem> list;
    for (qint64 id = first; id <= last; ++id) {
        list.append(message(id, {}, id % 3 == 0 ? std::optional<qint64>(kMe) : std::nullopt));
    }
    return MessageThread::fromList(list);
}

class ThreadView : public ::testing::Test {
protected:
    // The painter gets its context before the view is built on it, and the model is set before the
    // view is sized and shown.
    void SetUp() override {
        BubbleContext context;
        context.currentClientId = kMe;
        painter.setContext(context);
        view = std::make_unique<MessageListView>(painter);
        view->setModel(&model);
        view->resize(600, 400);
        view->show();
    }
    // Repaints the viewport at once and then runs pending events, so queued updates and layout
    // finish before the checks read rows or pixels.
    void settle() {
        view->viewport()->repaint();
        QApplication::processEvents();
    }

    // The view is declared after the painter and model it is given, so it is destroyed before
    // them; keep that order.
    MessageBubblePainter painter;
    MessageListModel model;
    std::unique_ptr<MessageListView> view;
};

// With five thousand messages, the view must open on the last row (4999) while fewer than 40
// layouts are cached.
TEST_F(ThreadView, opensAtTheBottomAndMeasuresOnlyTheRowsItShows) {
    model.setThread(thread(1, 5000));
    settle();
    EXPECT_TRUE(view->isAtBottom());
    EXPECT_EQ(view->visibleRows().last(), 4999);
    EXPECT_LT(painter.cachedLayoutCount(), 40) << "a long thread is not laid out whole";
}

TEST_F(ThreadView, aCodeLineWiderThanItsBlockScrollsSidewaysByShiftAndWheelOrByDragging) {
    // Two hundred forty repeated characters make one line far wider than any bubble, so its block
    // must scroll sideways.
    const QString longLine = QStringLiteral("const auto total = ") + QString(240, u'x') + QStringLiteral("; // end");
    const GetChatMessagesItem code = message(1, QStringLiteral("```cpp\n") + longLine + QStringLiteral("\n```"));
    model.setThread(MessageThread::fromList({message(2, QStringLiteral("short")), code}));
    settle();
    // fromList keeps the given order, so the code message sits at row 1 even though its id and
    // time are smaller; the ASSERT confirms it.
    const int row = 1;
    ASSERT_EQ(model.messageAt(row)->id, code->id);
    const QRect rect = view->rowRect(row);
    QPoint inCode;
    // Scans the row on a grid of 4 by 2 pixels and stops at the first point over code that can
    // scroll.
    for (int y = rect.top(); y < rect.bottom() && inCode.isNull(); y += 2) {
        for (int x = rect.left(); x < rect.right() && inCode.isNull(); x += 4) {
            if (painter.isOverScrollableCode(code, rect, QPoint(x, y))) {
                inCode = QPoint(x, y);
            }
        }
    }
    ASSERT_FALSE(inCode.isNull()) << "the long line overflows its block";
    // At the start: the lines cannot move further left.
    EXPECT_FALSE(painter.scrollCodeAt(code, rect, inCode, -1));
    // Probes by scrolling one step back and, when that moved, one step forward again, so the probe
    // leaves the offset as it was.
    const auto canGoBack = [&] {
        const bool moved = painter.scrollCodeAt(code, rect, inCode, -1);
        if (moved) {
            painter.scrollCodeAt(code, rect, inCode, 1);
        }
        return moved;
    };
    // Sends one wheel notch downward (angle delta -120) with the given modifiers at the point
    // found in the code.
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(inCode, view->viewport()->mapToGlobal(inCode), QPoint(), QPoint(0, -120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };

    // scrollToBottom returns the thread to where it stood before the plain wheel, so the value
    // after the Shift wheel can be compared with the one saved here.
    const int scrolledTo = view->verticalScrollBar()->value();
    wheel(Qt::NoModifier);
    EXPECT_FALSE(canGoBack()) << "a plain wheel scrolls the thread, not the code";
    view->scrollToBottom(false);
    settle();
    wheel(Qt::ShiftModifier);
    EXPECT_TRUE(canGoBack()) << "Shift with the wheel scrolls the code sideways";
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolledTo) << "and leaves the thread where it was";

    // Dragging to the right pulls the lines back to their start, and is no click.
    QSignalSpy clicks(view.get(), &MessageListView::rowClicked);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, inCode);
    // The move is built by hand so that it carries the left button as held, which makes it a drag
    // between the press and the release.
    QMouseEvent move(QEvent::MouseMove, inCode + QPoint(200, 0), view->viewport()->mapToGlobal(inCode + QPoint(200, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, inCode + QPoint(200, 0));
    // A drag of 200 pixels to the right brings the lines back to their start, so no step back
    // remains, and the press and release emit no rowClicked.
    EXPECT_FALSE(canGoBack());
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(ThreadView, aReactionPillGrowsUnderThePointerShrinksWhilePressedAndNamesWhoReacted) {
    // One reactor is the current client with a name; the other has only an agent id. The tooltip
    // should list the name, then the translated unknownCaller text for the nameless reactor.
    MessageReactor ada;
    ada.clientId = kMe;
    ada.name = QStringLiteral("Ada");
    MessageReactor nameless;
    nameless.agentId = 5;
    const GetChatMessagesItem reacted = message(1, QStringLiteral("thanks")).with([&](GetChatMessagesItemFields &f) {
        f.reactionsMap = {{QStringLiteral("👍"), MessageReactionData{2, {ada, nameless}}}};
    });
    model.setThread(MessageThread::fromList({reacted}));
    settle();
    const QRect rect = view->rowRect(0);
    QPoint onPill;
    for (int y = rect.top(); y < rect.bottom() && onPill.isNull(); y += 2) {
        for (int x = rect.left(); x < rect.right() && onPill.isNull(); x += 2) {
            if (painter.hitTest(reacted, rect, QPoint(x, y)).kind == BubbleHit::Kind::reaction) {
                // The point is moved 3 pixels in from the first hit so that it lies inside the
                // pill rather than on its edge.
                onPill = QPoint(x + 3, y + 3);
            }
        }
    }
    ASSERT_FALSE(onPill.isNull());
    // pointedPill is empty whenever the pointer is not over a pill, which the last check relies
    // on.
    const auto pointed = [&] { return painter.pointedPill(); };

    QTest::mouseMove(view->viewport(), onPill);
    ASSERT_TRUE(pointed());
    EXPECT_EQ(pointed()->emoji, QStringLiteral("👍"));
    EXPECT_FALSE(pointed()->pressed);
    // The tooltip shows after a delay, so the check polls for it.
    EXPECT_TRUE(testing_support::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Ada, ") + tr(QStringLiteral("unknownCaller")));

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, onPill);
    ASSERT_TRUE(pointed());
    EXPECT_TRUE(pointed()->pressed);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, onPill);
    EXPECT_FALSE(pointed()->pressed);
    // The row's top-left corner lies outside the pill.
    QTest::mouseMove(view->viewport(), QPoint(rect.left() + 1, rect.top() + 1));
    EXPECT_FALSE(pointed()) << "away from the pill it is its own size again";
}

// Ids 100 to 160 give 61 rows. After a 900-pixel scroll up, the anchor and its top are recorded.
// Thirty older rows then arrive above it, so its row index grows by 30, but its top must stay at
// the same pixel.
TEST_F(ThreadView, anOlderPageAboveKeepsTheShownMessageWhereItWas) {
    model.setThread(thread(100, 160));
    settle();
    view->scrollByPixels(-900);
    settle();
    const std::optional<MessageId> anchored = view->anchorMessageId();
    ASSERT_TRUE(anchored.has_value());
    const int top = view->rowRect(*model.rowOf(*anchored)).top();

    model.setThread(thread(70, 160));  // thirty older messages arrive on top
    settle();
    EXPECT_EQ(view->anchorMessageId(), anchored);
    EXPECT_EQ(view->rowRect(*model.rowOf(*anchored)).top(), top);
}

// Ids 1 to 51 fill rows 0 to 50, so the new message is row 50. After scrolling up 600 pixels,
// message 52 must leave the anchor unchanged.
TEST_F(ThreadView, staysAtTheBottomForNewMessagesOnlyWhenItWasThere) {
    model.setThread(thread(1, 50));
    settle();
    model.setThread(thread(1, 51));
    settle();
    EXPECT_EQ(view->visibleRows().last(), 50) << "at the bottom, the new message shows";

    view->scrollByPixels(-600);
    settle();
    const std::optional<MessageId> anchored = view->anchorMessageId();
    model.setThread(thread(1, 52));
    settle();
    EXPECT_EQ(view->anchorMessageId(), anchored) << "reading older messages, nothing moves";
    EXPECT_FALSE(view->isAtBottom());
}

// Row 20 of 300 is far from the bottom, so after the jump the view must show that row and no
// longer be at the bottom.
TEST_F(ThreadView, jumpsToARowAndBackToTheBottom) {
    model.setThread(thread(1, 300));
    settle();
    view->scrollToRow(20);
    settle();
    EXPECT_TRUE(view->visibleRows().contains(20));
    EXPECT_FALSE(view->isAtBottom());
    view->scrollToBottom(false);
    settle();
    EXPECT_TRUE(view->isAtBottom());
}

// Three hundred threads are set without processing events in between. At most one paint may
// follow, and it shows the last row of the final thread: 399 for ids 1 to 400.
TEST_F(ThreadView, repaintsOncePerEventLoopTurnHoweverManyMessagesArrive) {
    model.setThread(thread(1, 100));
    settle();
    const int before = view->paintCount();
    for (qint64 last = 101; last <= 400; ++last) {
        model.setThread(thread(1, last));
    }
    QApplication::processEvents();
    EXPECT_LE(view->paintCount() - before, 1);
    EXPECT_EQ(view->visibleRows().last(), 399);
}

// Row 0's content is repeated six times, so the row must grow, which shows that the old layout was
// not reused.
TEST_F(ThreadView, aChangedMessageIsLaidOutAgain) {
    model.setThread(thread(1, 3));
    settle();
    const int height = view->rowRect(0).height();
    const MessageThread longer = model.thread().replacedAt(
        0, model.messageAt(0).with([](GetChatMessagesItemFields &f) { f.content = f.content.repeated(6); }));
    model.setThread(longer);
    settle();
    EXPECT_GT(view->rowRect(0).height(), height);
}

// The pairs pin the widths and paddings: a 759-pixel list takes padding 14 and a 760-pixel list
// takes 22.
TEST(MessageBubble, takesItsWidthLimitsFromTheListAndItsSide) {
    EXPECT_EQ(MessageBubblePainter::maxBubbleWidth(1000), 720);
    EXPECT_EQ(MessageBubblePainter::maxBubbleWidth(2000), 920);
    EXPECT_EQ(MessageBubblePainter::rowPadding(759), 14);
    EXPECT_EQ(MessageBubblePainter::rowPadding(760), 22);

    GetChatMessagesItem image = message(1, QStringLiteral("x")).with([](GetChatMessagesItemFields &f) {
        f.messageType = QStringLiteral("media");
        GetChatMessagesItemMedia media;
        media.type = QStringLiteral("image");
        media.name = QStringLiteral("cat.png");
        f.media = QList<GetChatMessagesItemMedia>{media};
    });
    EXPECT_EQ(MessageBubblePainter::minBubbleWidth(image), 424);
    MessageBubblePainter painter;
    BubbleContext context;
    context.currentClientId = kMe;
    painter.setContext(context);
    // The image bubble keeps its minimum width of 424 in a 1000-pixel list but narrows to 288 in a
    // 400-pixel list.
    EXPECT_EQ(painter.bubbleRect(image, QRect(0, 0, 1000, 400)).width(), 424) << "an image bubble is wide";
    EXPECT_EQ(painter.bubbleRect(image, QRect(0, 0, 400, 400)).width(), 288) << "unless the list is narrow";

    const GetChatMessagesItem hi =
        message(2, QStringLiteral("hi"), kMe)
            .with(
                // Today's widest clock text, so the check does not depend on the hour the test runs.
                [](GetChatMessagesItemFields &f) { f.createdAt = QDateTime(QDate::currentDate(), QTime(12, 58)); });
    const QRect own = painter.bubbleRect(hi, QRect(0, 0, 1000, 100));
    const QRect theirs = painter.bubbleRect(hi.with([](GetChatMessagesItemFields &f) { f.senderClientId.reset(); }),
                                            QRect(0, 0, 1000, 100));
    // A 1000-pixel list takes padding 22, so own bubbles end 22 pixels from the right edge and
    // others start 22 pixels from the left.
    EXPECT_EQ(own.right() + 1, 1000 - 22) << "own messages on the right";
    EXPECT_EQ(theirs.left(), 22);
    EXPECT_EQ(theirs.width(), 100) << "short texts take the minimum width";
    EXPECT_GT(own.width(), theirs.width()) << "room for the delivery status";
}

// One message carries every part at once: group context, flash, search hit, forwarding, a reply
// quote, the edited mark, inline markup, a code block and a reaction.
TEST(MessageBubble, paintsEveryPartWithoutFault) {
    MessageBubblePainter painter;
    BubbleContext context;
    context.currentClientId = kMe;
    context.isGroup = true;
    // flashedIds holds the id as text while searchHitId holds it as a number; both refer to
    // message 5.
    context.flashedIds = {QStringLiteral("5")};
    context.searchHitId = 5;
    painter.setContext(context);
    const GetChatMessagesItem rich =
        message(5, QStringLiteral("*bold* `code` http://a.test\n```cpp\nint x = 1;\n```"))
            .with([](GetChatMessagesItemFields &f) {
                f.isForwarded = true;
                f.replyToMessageId = 4;
                f.replyToMessageContent = QStringLiteral("earlier");
                f.isEdited = true;
                MessageReactionData reaction;
                reaction.count = 2;
                reaction.reactors = {MessageReactor{std::nullopt, kMe, QStringLiteral("Me"), std::nullopt}};
                f.reactionsMap.insert(QStringLiteral("👍"), reaction);
            });
    QImage canvas(800, 500, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    // The row height is measured at the painted width, and the same row rect goes to paint,
    // bubbleRect and hitTest so that their geometry agrees.
    const QRect row(0, 0, 800, painter.rowHeight(rich, 800));
    painter.paint(p, rich, row);
    p.end();
    EXPECT_GT(row.height(), 150);
    const QRect bubble = painter.bubbleRect(rich, row);
    QSet<int> kinds;
    // Scans the bubble on a grid of 6 by 3 pixels and collects every hit kind met. A point 40
    // pixels right of the bubble must hit nothing.
    for (int y = bubble.top(); y <= bubble.bottom(); y += 3) {
        for (int x = bubble.left(); x <= bubble.right(); x += 6) {
            kinds.insert(int(painter.hitTest(rich, row, QPoint(x, y)).kind));
        }
    }
    EXPECT_TRUE(kinds.contains(int(BubbleHit::Kind::quote)));
    EXPECT_TRUE(kinds.contains(int(BubbleHit::Kind::reaction)));
    EXPECT_TRUE(kinds.contains(int(BubbleHit::Kind::link)));
    EXPECT_EQ(painter.hitTest(rich, row, QPoint(bubble.right() + 40, bubble.top() + 5)).kind, BubbleHit::Kind::none);
}

struct TimeCase {
    const char *name;
    QDateTime time;
    QString prefix;  // the label starts with it
};

// Because now is half past midnight, 00:10 reads "12:10" on a 12-hour clock, and a time 31 minutes
// earlier already counts as yesterday. Six days and 23 hours back still takes the weekday form,
// while exactly seven days switches to the numeric date form.
TEST(TimeLabel, namesTheDayAsCloseAsItIs) {
    const QDateTime now(QDate(2026, 5, 14), QTime(0, 30));  // a Thursday, local time
    const TimeCase cases[] = {
        {"today", QDateTime(QDate(2026, 5, 14), QTime(0, 10)), QStringLiteral("12:10")},
        {"yesterday_late_under_an_hour_ago", QDateTime(QDate(2026, 5, 13), QTime(23, 59)),
         QStringLiteral("Yesterday 11:59")},
        {"six_days_twenty_three_hours", now.addSecs(-(6 * 24 + 23) * 3600), QStringLiteral("Thu 1:30")},
        {"exactly_seven_days", now.addDays(-7), QStringLiteral("07/05/26 ")},
    };
    for (const TimeCase &c : cases) {
        // Only the start of each label is compared; the full label is printed on failure.
        EXPECT_TRUE(formatCompactTimestamp(c.time, now).startsWith(c.prefix))
            << c.name << ": " << formatCompactTimestamp(c.time, now).toStdString();
    }
}

// A text id marks the message as pending. In these cases the two flags after the client id change
// only the size (14 or 13 when pending, 17 or 16 when sent), never the glyph.
TEST(StatusIcon, followsReceiptsAndPendingIds) {
    const auto with = [](auto change) { return message(123, QStringLiteral("x"), kMe).with(change); };
    const GetChatMessagesItem pending =
        with([](GetChatMessagesItemFields &f) { f.id = MessageId::fromText(QStringLiteral("tmp-1")); });
    EXPECT_EQ(MessageStatusIcon(pending, kMe, false, true).glyph(), MessageStatusIcon::Glyph::pending);
    EXPECT_EQ(MessageStatusIcon(pending, kMe, false, true).size(), 14);
    EXPECT_EQ(MessageStatusIcon(pending, kMe, false, false).size(), 13);
    const MessageStatusIcon sent(with([](auto &) {}), kMe, false, true);
    EXPECT_EQ(sent.glyph(), MessageStatusIcon::Glyph::sent);
    EXPECT_EQ(sent.size(), 17);
    EXPECT_EQ(MessageStatusIcon(with([](auto &) {}), kMe, true, false).size(), 16);

    // With two agents whose receipts differ, the glyph is delivered rather than read.
    const GetChatMessagesItem oneOfTwoAgents = with([](GetChatMessagesItemFields &f) {
        f.agentsReadDeliveredMap.insert(QStringLiteral("1"), {true, true, {}, {}});
        f.agentsReadDeliveredMap.insert(QStringLiteral("2"), {false, true, {}, {}});
    });
    EXPECT_EQ(MessageStatusIcon::glyphFor(oneOfTwoAgents, kMe), MessageStatusIcon::Glyph::delivered);
    // An agent's full receipt gives read even though the entry keyed by the sender's own client id
    // is all false, so that entry does not hold the glyph back. The read glyph also takes a fixed
    // blue.
    const GetChatMessagesItem agentsReadOwnUnread = with([](GetChatMessagesItemFields &f) {
        f.agentsReadDeliveredMap.insert(QStringLiteral("1"), {true, true, {}, {}});
        f.clientsReadDeliveredMap.insert(QString::number(kMe), {false, false, {}, {}});
    });
    EXPECT_EQ(MessageStatusIcon::glyphFor(agentsReadOwnUnread, kMe), MessageStatusIcon::Glyph::read);
    EXPECT_EQ(MessageStatusIcon(agentsReadOwnUnread, kMe, false, true).color(), QColor(0x21, 0x96, 0xF3));
}

// A joined emoji sequence and a flag stay whole, a base letter keeps its combining mark and is
// upper-cased, leading white space is skipped, a digit stays as it is, and a name of blanks gives
// "?". Initials take the first two words, skipping doubled blanks.
TEST(AvatarInitials, takeWholeGraphemes) {
    EXPECT_EQ(AvatarInitials::firstLetter(QString::fromUtf8("👩‍💻 Dev")), QString::fromUtf8("👩‍💻"));
    EXPECT_EQ(AvatarInitials::firstLetter(QString::fromUtf8("e\u0301lan")), QString::fromUtf8("E\u0301"));
    EXPECT_EQ(AvatarInitials::firstLetter(QStringLiteral("  ")), QStringLiteral("?"));
    // A plain first character, alone or followed by a combining mark.
    EXPECT_EQ(AvatarInitials::firstLetter(QStringLiteral(" \tzoe")), QStringLiteral("Z"));
    EXPECT_EQ(AvatarInitials::firstLetter(QStringLiteral("7")), QStringLiteral("7"));
    EXPECT_EQ(AvatarInitials::firstLetter(QString::fromUtf8("a\u0308 b")), QString::fromUtf8("A\u0308"));
    EXPECT_EQ(AvatarInitials::initials(QStringLiteral("ada  lovelace byron")), QStringLiteral("AL"));
    EXPECT_EQ(AvatarInitials::initials(QString::fromUtf8("🇫🇷 Paris")), QString::fromUtf8("🇫🇷P"));
}

// Brackets and quotes around a word, and a lone dash, are skipped. A name made only of punctuation
// keeps its first mark.
TEST(AvatarInitials, skipTheBracketsQuotesAndLonePunctuationOfAName) {
    const struct {
        const char *name;
        const char *initials;
        const char *firstLetter;
    } cases[] = {
        {"Sam (Support)", "SS", "S"},
        {"(Support) Sam", "SS", "S"},
        {"\"Jo\" Baker", "JB", "J"},
        {"\u00abMax\u00bb Weber", "MW", "M"},
        {"Sales - EU", "SE", "S"},
        {"Client #7", "C#", "C"},  // an unknown client's placeholder name keeps its mark
        {"...", ".", "."},         // nothing but punctuation still shows what was written
        {"( )", "(", "("},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(AvatarInitials::initials(name), QString::fromUtf8(c.initials)) << c.name;
        EXPECT_EQ(AvatarInitials::firstLetter(name), QString::fromUtf8(c.firstLetter)) << c.name;
    }
}

// The text font has black-and-white forms of some emoji; a message of emoji alone shows
// the colour ones, as the picker does.
TEST(FormattedMessage, drawsAMessageOfEmojiAloneInColour) {
    // Without the colour font the saturation checks would fail for an unrelated reason, so the
    // ASSERT stops the test first.
    ASSERT_FALSE(EmojiFont::family().isEmpty()) << "the colour emoji font is installed with the dependencies";
    // Lays the text out at width 300, paints it black on white and returns the highest HSV
    // saturation of any pixel. Black on white has no saturation, so a value above 80 means colour
    // glyphs were drawn.
    const auto mostSaturated = [](const QString &text) {
        FormattedMessageLayout layout(text, Qt::black, 16, false);
        const qreal height = layout.layout(300);
        // The height is rounded up, with 4 spare pixels, so the bottom of the glyphs is not cut
        // off.
        QImage image(300, int(std::ceil(height)) + 4, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            layout.paint(painter, QPointF(0, 0));
        }
        int most = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                most = std::max(most, image.pixelColor(x, y).hsvSaturation());
            }
        }
        return most;
    };
    // The cases cover one emoji, a heart with a variation selector, a thumb with a skin-tone
    // modifier between blanks, and an emoji inside ordinary text.
    for (const char *text : {"\U0001F600", "\u2764\uFE0F \U0001F600", " \U0001F44D\U0001F3FD ", "ok \U0001F600 1"}) {
        EXPECT_GT(mostSaturated(QString::fromUtf8(text)), 80) << text;  // black text has none
    }
    // The colour font has spaces and digits too: ordinary text keeps them in the text font
    // (drawn by the colour font they came out wide and small, grey).
    const QString digits = QStringLiteral("served in 12 ms, depth 3 #1 *");
    FormattedMessageLayout layout(digits, Qt::black, 16, false);
    layout.layout(1000);
    QFont font;
    font.setPixelSize(16);
    const qreal expected = QFontMetricsF(font).horizontalAdvance(digits);
    // Plain text must measure within 5 percent of its width in the default font at 16 pixels.
    EXPECT_NEAR(layout.naturalWidth(), expected, expected * 0.05);
}

TEST(ChatBackdrop, placesTheGlowsByPhaseAndScroll) {
    // The expected centres and radius are those for a 1000 by 800 backdrop with the last three
    // arguments set to 0, 0 and true.
    const ChatBackground::Geometry start = ChatBackground::geometry(1000, 800, 0, 0, true);
    EXPECT_NEAR(start.left.centre.x(), -350, 1e-9);
    EXPECT_NEAR(start.left.centre.y(), 400, 1e-9);
    EXPECT_NEAR(start.right.centre.x(), 1325, 1e-9);
    EXPECT_NEAR(start.right.centre.y(), 344, 1e-9);
    EXPECT_NEAR(start.left.radius, 1050, 1e-9);
    // Left colour halfway between #0A1734 and #27385D; right at 0.68 from #33405F to #121F40.
    EXPECT_NEAR(start.left.color.redF() * 255, (0x0A + 0x27) / 2.0, 0.6);
    EXPECT_NEAR(start.right.color.blueF() * 255, 0x5F + (0x40 - 0x5F) * 0.68, 0.6);
    EXPECT_NEAR(start.left.color.alphaF(), 0.44, 0.01);

    // 2800 is four times the 700 that makes a quarter of a cycle, so it is one full cycle and the
    // glows sit where they sit with no scroll.
    const ChatBackground::Geometry cycled = ChatBackground::geometry(1000, 800, 0.3, 2800, false);
    const ChatBackground::Geometry plain = ChatBackground::geometry(1000, 800, 0.3, 0, false);
    EXPECT_NEAR(cycled.left.centre.x(), plain.left.centre.x(), 1e-6);
    EXPECT_NEAR(cycled.right.centre.y(), plain.right.centre.y(), 1e-6);
}

TEST(ChatBackdrop, animatesOnlyWhileShown) {
    // Not yet shown, so not animating. Minimising and restoring are waited for because window
    // state changes arrive through the event loop.
    ChatBackground background;
    background.resize(300, 200);
    EXPECT_FALSE(background.isAnimating());
    background.show();
    EXPECT_TRUE(background.isAnimating());
    background.showMinimized();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !background.isAnimating(); }, std::chrono::seconds(2)));
    background.showNormal();
    EXPECT_TRUE(testing_support::waitUntil([&] { return background.isAnimating(); }, std::chrono::seconds(2)));
    background.hide();
    EXPECT_FALSE(background.isAnimating());
}

// Nothing changing on screen costs nothing: the drift rests a while after the last sign of
// use, holding its place in the cycle; scrolling at rest still shifts the glows at once.
TEST(ChatBackdrop, driftRestsWhenUnusedAndScrollingStillShifts) {
    ChatBackground background;
    // A short rest time, set before showing, lets the drift come to rest within the wait below.
    background.setRestAfter(std::chrono::milliseconds(200));
    background.resize(300, 200);
    background.show();
    ASSERT_TRUE(background.isAnimating());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !background.isAnimating(); }, std::chrono::seconds(3)));
    // The progress, frame count and image at rest are kept. After 300 more milliseconds, the first
    // two must not have moved.
    const double rested = background.progress();
    const int shown = background.shownFrames();
    const QImage before = background.grab().toImage();
    testing_support::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(background.progress(), rested) << "the cycle holds while resting";
    EXPECT_EQ(background.shownFrames(), shown) << "no frame is drawn while resting";

    background.addScroll(700);  // a quarter of a cycle
    EXPECT_TRUE(background.isAnimating()) << "scrolling wakes the drift";
    // Comparing grabbed images shows that the scroll moved the glows without waiting for a drift
    // frame.
    EXPECT_NE(background.grab().toImage(), before) << "the glows moved with the scroll";
    EXPECT_GE(background.progress(), rested) << "the drift goes on from where it rested";
}

// Activation passes between windows through the window system, so each change is awaited with a
// timeout rather than checked at once.
TEST(ChatBackdrop, driftRestsWhileTheWindowIsInTheBackground) {
    ChatBackground background;
    background.resize(300, 200);
    background.show();
    background.activateWindow();
    ASSERT_TRUE(testing_support::waitUntil([&] { return background.isActiveWindow(); }, std::chrono::seconds(2)));
    EXPECT_TRUE(background.isAnimating());
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !background.isAnimating(); }, std::chrono::seconds(2)));
    background.activateWindow();
    EXPECT_TRUE(testing_support::waitUntil([&] { return background.isAnimating(); }, std::chrono::seconds(2)));
}

}  // namespace
