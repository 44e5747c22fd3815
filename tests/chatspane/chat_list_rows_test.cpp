// The list pane's rows: the engine's order after any run of changes, signals that name
// only the rows a change reaches, and rows worked out only when on screen and changed.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QPixmapCache>

#include <cstdlib>
#include <random>

#include "blocs/chat/chat_state.h"
#include "themes/theme_manager.h"
#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/conversation_rows_model.h"
#include "ui/conversation/conversation_app_bar.h"

namespace {

// A fixed UTC instant that every message time is an offset from, so the orders under test depend
// only on those offsets and never on the clock when the tests run.
const QDateTime kNoon(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

// Builds a group conversation named after its id; a lastAt gives it a last message whose id is id
// * 100 (conversation 7 gets message 700), while std::nullopt leaves it with no last message at
// all, a different case from a message carrying an invalid QDateTime.
GetChatItem conversation(qint64 id, std::optional<QDateTime> lastAt, bool pinned = false, const QString &text = {}) {
    GetChatItemFields f;
    f.id = id;
    f.name = QStringLiteral("Conversation %1").arg(id);
    f.isGroup = true;
    f.isPinned = pinned;
    if (lastAt) {
        GetChatMessagesItemFields m;
        m.id = MessageId::fromNumber(id * 100);
        m.conversationId = id;
        m.createdAt = *lastAt;
        // An empty text falls back to "hello <id>", so this helper never makes a message with
        // empty content.
        m.content = text.isEmpty() ? QStringLiteral("hello %1").arg(id) : text;
        f.lastMessage = GetChatMessagesItem(std::move(m));
    }
    return GetChatItem(std::move(f));
}

// The reference order: the map goes into a fresh ChatState and its sortedConversations() is read
// back, so each test compares the model with the engine instead of with a hand-written list.
QList<qint64> engineOrder(const ConversationMap &map) {
    ChatState state;
    state.conversations = map;
    QList<qint64> ids;
    for (const GetChatItem &item : state.sortedConversations()) {
        ids << item->id;
    }
    return ids;
}

// Reads the model's rows top to bottom through conversationAt, the same accessor the checks on
// single rows use.
QList<qint64> shown(const ConversationRowsModel &model) {
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids << model.conversationAt(row)->id;
    }
    return ids;
}

// Records the model's signals as short words: "insert 0-1", "remove 2-2", "change 3-3", "reset".
class ModelRecorder : public QObject {
public:
    // Each lambda appends one entry per signal; the numbers are the first and last rows Qt passes,
    // both inclusive, so "change 0-500" spans 501 rows, and the roles of dataChanged are ignored.
    explicit ModelRecorder(QAbstractItemModel &model) {
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int a, int b) { log << QStringLiteral("insert %1-%2").arg(a).arg(b); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int a, int b) { log << QStringLiteral("remove %1-%2").arg(a).arg(b); });
        connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
            log << QStringLiteral("change %1-%2").arg(a.row()).arg(b.row());
        });
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
    }
    // Hands back everything logged so far and empties the log, so each check sees only the signals
    // of the change just made.
    QStringList take() {
        QStringList out = log;
        log.clear();
        return out;
    }
    QStringList log;
};

// The conversation list as the chats pane shows it: rows, their filter, the painting delegate.
struct ListOnScreen {
    // The view gets the filter rather than the rows model, so painting goes through the same
    // filtering the pane uses.
    explicit ListOnScreen(QSize size) {
        view.setModel(&filter);
        view.setItemDelegate(&delegate);
        view.resize(size);
    }
    // Members are built in the order declared: the filter needs the model to exist and the
    // delegate needs the filter, so reordering these fields would hand a constructor a pointer to
    // a member not yet built.
    ConversationRowsModel model;
    ConversationFilterModel filter{&model};
    ChatListDelegate delegate{&filter};
    QListView view;
};

TEST(ConversationRowsModel, ordersAsTheEngineDoesIncludingTiesMissingAndInvalidTimes) {
    const ConversationMap map = ConversationMap::fromList({
        conversation(1, kNoon), conversation(2, kNoon),               // a tie: the higher id first
        conversation(3, std::nullopt), conversation(4, QDateTime()),  // an invalid time
        conversation(5, QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::UTC)), conversation(6, kNoon.addSecs(-60), true),
        conversation(7, std::nullopt, true), conversation(8, kNoon.addSecs(60)),
        conversation(9, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime)),  // ties with no message
    });
    // Beyond the order, the loop checks that rowOf undoes conversationAt for every row, and an id
    // never inserted (404) has no row.
    ConversationRowsModel model;
    model.setConversations(map);
    EXPECT_EQ(shown(model), engineOrder(map));
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_EQ(model.rowOf(model.conversationAt(row)->id), row);
    }
    EXPECT_EQ(model.rowOf(404), std::nullopt);
}

TEST(ConversationRowsModel, followsTheEnginesOrderThroughAnyRunOfChanges) {
    // A fixed seed makes every run take the same path, so a failure at some step can be replayed.
    std::mt19937 random(27);
    const auto pick = [&](int below) { return int(random() % unsigned(below)); };
    QList<GetChatItem> start;
    for (qint64 id = 1; id <= 300; ++id) {
        // Three hundred conversations with last messages up to 5000 seconds before noon, about one
        // in forty pinned.
        start << conversation(id, kNoon.addSecs(-pick(5000)), pick(40) == 0);
    }
    ConversationMap map = ConversationMap::fromList(start);
    ConversationRowsModel model;
    model.setConversations(map);
    // New ids start at 1000, above the 300 starting ids, so an inserted conversation never
    // replaces an existing one.
    qint64 nextId = 1000;
    for (int step = 0; step < 400; ++step) {
        // Mostly a few changes; now and then a batch past what is updated row by row.
        const int changes = step % 50 == 49 ? 60 : 1 + pick(3);
        for (int c = 0; c < changes; ++c) {
            const QList<qint64> ids = map.ids();
            // An existing id picked uniformly; only when the map is empty is a fresh id used.
            const qint64 id = ids.isEmpty() ? nextId++ : ids[pick(int(ids.size()))];
            // Cases 4 and 5 both fall to the default, so a new last message is a third of all
            // changes and each other kind a sixth.
            switch (pick(6)) {
                case 0:
                    // New conversations land anywhere from 5000 seconds before noon to 3999 after
                    // it, about one in thirty pinned.
                    map = map.inserted(conversation(nextId++, kNoon.addSecs(pick(9000) - 5000), pick(30) == 0));
                    break;
                case 1:
                    map = map.removed(id);
                    break;
                case 2:
                    // Flips the pin and keeps everything else, which moves the row between the
                    // pinned and unpinned blocks.
                    map = map.inserted((*map.find(id)).with([](GetChatItemFields &f) { f.isPinned = !f.isPinned; }));
                    break;
                case 3:  // the same content in a new record
                    map = map.inserted((*map.find(id)).with([](GetChatItemFields &) {}));
                    break;
                default:  // a new last message, mostly the newest one
                    // The time grows with the step and half the time jumps 9000 seconds ahead, so
                    // most new messages are the newest: step 100 with picks 1 and 500 gives noon +
                    // 1000 + 9000 - 500 = noon + 9500 seconds. The pin state is carried over so
                    // only the message changes.
                    map = map.inserted(conversation(id, kNoon.addSecs(step * 10 + pick(2) * 9000 - pick(3000)),
                                                    (*map.find(id))->isPinned, QStringLiteral("step %1").arg(step)));
                    break;
            }
        }
        // The model always gets the whole new map and works out the difference itself; the ASSERT
        // stops at the first step whose rows differ from the engine, naming that step.
        model.setConversations(map);
        ASSERT_EQ(shown(model), engineOrder(map)) << "after step " << step;
    }
}

TEST(ConversationRowsModel, aNewLastMessageNamesOnlyTheRowsItReaches) {
    QList<GetChatItem> list;
    for (qint64 id = 1; id <= 1000; ++id) {
        // Each conversation is one minute older than the one before, so id 1 is newest and row r
        // holds id r + 1.
        list << conversation(id, kNoon.addSecs(-id * 60));
    }
    ConversationMap map = ConversationMap::fromList(list);
    ConversationRowsModel model;
    ModelRecorder recorder(model);
    model.setConversations(map);
    // The first load arrives as one insertion of all 1000 rows, not as a reset.
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("insert 0-999")});

    // Conversation 2 keeps its time and gains new text, so it stays in row 1 and only that row is
    // named; lastTouchedCount reports how many rows the last update reached.
    map = map.inserted(conversation(2, kNoon.addSecs(-2 * 60), false, QStringLiteral("edited")));
    model.setConversations(map);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("change 1-1")}) << "a row that stays in place";
    EXPECT_EQ(model.lastTouchedCount(), 1);

    // Five seconds after noon beats every other time, so 501 moves from row 500 to row 0 and rows
    // 0 to 499 each shift down one; this comes as one change over rows 0 to 500, not a removal and
    // an insertion.
    map = map.inserted(conversation(501, kNoon.addSecs(5)));
    model.setConversations(map);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("change 0-500")}) << "a row moving up and those it passes";
    EXPECT_EQ(shown(model).first(), 501);

    // A copy with no field changed is a new record with equal content, and nothing is signalled
    // for it.
    map = map.inserted((*map.find(7)).with([](GetChatItemFields &) {}));
    model.setConversations(map);
    EXPECT_EQ(recorder.take(), QStringList()) << "a new record with the same content";

    // Removing 900 frees row 899; 2000 is thirty seconds older than 1000, the oldest, so it lands
    // in row 999; rows 899 to 999 all hold something different while the count stays at 1000.
    map = map.removed(900).inserted(conversation(2000, kNoon.addSecs(-1000 * 60 - 30)));
    model.setConversations(map);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("change 899-999")})
        << "one out and one in, as many rows: updated in place";

    // Conversation 3000 is newer than all others and adds a row, so an insertion at row 0 is
    // signalled; removing it again gives the matching removal.
    map = map.inserted(conversation(3000, kNoon.addSecs(60)));
    model.setConversations(map);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("insert 0-0")});
    map = map.removed(3000);
    model.setConversations(map);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("remove 0-0")});
}

TEST(ChatListDelegate, worksOutOnlyTheRowsOnScreenAndAgainOnlyWhenTheyChange) {
    QList<GetChatItem> list;
    for (qint64 id = 1; id <= 1000; ++id) {
        // Every tenth conversation is pinned and each preview has markup, so preparing a row has
        // formatting work to do.
        list << conversation(id, kNoon.addSecs(-id * 60), id % 10 == 0, QStringLiteral("*bold* and `code` %1").arg(id));
    }
    ConversationMap map = ConversationMap::fromList(list);
    ListOnScreen screen(QSize(300, 700));
    auto &[model, filter, delegate, view] = screen;
    // With uniform sizes the view takes one row's size for all of them instead of asking the
    // delegate about each of the thousand.
    view.setUniformItemSizes(true);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // one width from the first paint on
    model.setConversations(map);
    view.show();
    // Rendering the viewport into a pixmap paints it at once, with no event loop turn needed.
    const auto paint = [&] {
        QPixmap target(view.viewport()->size());
        view.viewport()->render(&target);
    };
    // Rows partly visible count too, so this rounds up: a viewport 700 high with rows 72 high
    // would give (700 + 71) / 72 = 10.
    const int onScreen = (view.viewport()->height() + ChatListDelegate::rowHeight - 1) / ChatListDelegate::rowHeight;

    paint();
    // rowsPrepared is a running total over the delegate's life, so each later check adds to this
    // first count.
    EXPECT_EQ(delegate.rowsPrepared(), onScreen) << "the rows on screen, not the thousand";
    paint();
    EXPECT_EQ(delegate.rowsPrepared(), onScreen) << "a repaint only draws";

    const qint64 third = filter.conversationAt(2)->id;
    // Same id and same time as before, so the row stays third and only its text changes.
    map = map.inserted(conversation(third, kNoon.addSecs(-third * 60), false, QStringLiteral("changed")));
    model.setConversations(map);
    paint();
    EXPECT_EQ(delegate.rowsPrepared(), onScreen + 1) << "the changed row alone";

    const ThemeMode before = ThemeManager::instance().themeMode();
    ThemeManager::instance().setThemeMode(before == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
    paint();
    EXPECT_EQ(delegate.rowsPrepared(), 2 * onScreen + 1) << "new colours, every row on screen again";
    // The theme manager is one shared instance, so the mode is put back for the tests that follow.
    ThemeManager::instance().setThemeMode(before);
}

// Pictures already fetched sit in the shared cache's memory under this key.
const QString kShownPicture = QStringLiteral("http://127.0.0.1:1/files/shown.png");
const QString kBrokenPicture = QStringLiteral("ftp://127.0.0.1/missing.png");  // never fetched: not http(s)

// Puts a solid 8 by 8 pixmap in QPixmapCache under "profilePhoto:" plus the url; the rows and the
// header are expected to find it there and draw it without any fetch.
void rememberPicture(const QString &url, QColor colour) {
    QPixmap picture(8, 8);
    picture.fill(colour);
    QPixmapCache::insert(QStringLiteral("profilePhoto:") + url, picture);
}

// Builds a group conversation with no last message; any engaged url, even an empty one, gives it a
// picture payload, and only std::nullopt leaves the payload out.
GetChatItem withPicture(qint64 id, std::optional<QString> url) {
    GetChatItemFields f;
    f.id = id;
    f.name = QStringLiteral("Conversation %1").arg(id);
    f.isGroup = true;  // a group's own picture
    if (url) {
        f.profilePicture = ProfilePicturePayload{QStringLiteral("p.png"), QStringLiteral("p.png"), *url};
    }
    return GetChatItem(std::move(f));
}

TEST(ConversationPictures, RowsAndTheHeaderShowThePictureOrTheirFallback) {
    rememberPicture(kShownPicture, Qt::green);
    // Four rows high, room for all three conversations.
    ListOnScreen screen(QSize(300, 4 * ChatListDelegate::rowHeight));
    auto &[model, filter, delegate, view] = screen;
    // Conversation 2 gets an empty url, not std::nullopt, so it has a payload with nothing to
    // fetch.
    model.setConversations(ConversationMap::fromList(
        {withPicture(1, kShownPicture), withPicture(2, QString()), withPicture(3, kBrokenPicture)}));
    view.show();
    // Finds the conversation's row through the filter and samples the grabbed viewport at the
    // avatar's centre column, 12 pixels in plus the avatar radius.
    const auto avatarCentre = [&](qint64 id) {
        int row = 0;
        while (filter.conversationAt(row)->id != id) {
            ++row;
        }
        const QRect rect = view.visualRect(filter.index(row, 0));
        // Below the middle, where no initial is drawn.
        return view.viewport()->grab().toImage().pixelColor(
            QPoint(rect.left() + 12 + ChatListDelegate::avatarRadius, rect.center().y() + 14));
    };
    // The fallback's expected colour comes from the theme's palette, so the check holds in either
    // theme.
    const QColor accent = appColors().accent;
    EXPECT_EQ(avatarCentre(1), QColor(Qt::green)) << "the picture";
    EXPECT_EQ(avatarCentre(2), accent) << "no picture: the initial on the accent";
    EXPECT_EQ(avatarCentre(3), accent) << "a picture that fails: the initial";

    ConversationAppBar bar;
    bar.resize(500, 64);
    bar.show();
    bar.setConversation(QStringLiteral("Support"), QString(), false);
    // Samples the bar 24 pixels right of and below the title widget's top left corner.
    const auto headerCentre = [&] {
        QWidget *title = bar.findChild<QWidget *>(QStringLiteral("conversationTitle"));
        return bar.grab().toImage().pixelColor(title->geometry().topLeft() + QPoint(4 + 20, 4 + 20));
    };
    // The fallback's colour is read from the screen before any picture is set and serves as the
    // reference afterwards.
    const QColor icon = headerCentre();
    bar.setPictureUrl(kShownPicture);
    EXPECT_TRUE(bar.showsPicture());
    EXPECT_EQ(headerCentre(), QColor(Qt::green));
    bar.setPictureUrl(QString());
    EXPECT_FALSE(bar.showsPicture());
    EXPECT_EQ(headerCentre(), icon) << "without a picture, the person icon again";
    bar.setPictureUrl(kBrokenPicture);
    EXPECT_FALSE(bar.showsPicture());
    EXPECT_EQ(headerCentre(), icon);
}

}  // namespace

// The list's preview draws an emoji after Devanagari or Thai as its colour picture: shaped by
// Qt in the script of the text before it, the colour font drew an empty box.
TEST(ChatListDelegate, previewShowsEmojiInColourAfterDevanagariAndThai) {
    const QString yellow = QString::fromUtf8("\U0001F7E1");
    for (const QString &words : {QString::fromUtf8("नमस्ते दुनिया"), QString::fromUtf8("สวัสดีครับ")}) {
        ListOnScreen screen(QSize(360, ChatListDelegate::rowHeight + 4));
        auto &[model, filter, delegate, view] = screen;
        // The emoji follows the script's text directly once and after a space once.
        model.setConversations(ConversationMap::fromList({conversation(
            1, kNoon, false, words + yellow + QStringLiteral(" ") + words + QStringLiteral(" ") + yellow)}));
        view.show();
        QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view.viewport()->render(&image);
        int yellowColumns = 0;
        // Counts columns, not pixels: the inner loop stops at the first yellowish pixel in a
        // column.
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Saturated and bright, with a hue within 20 degrees of 50; grey pixels report hue
                // -1 and fail this as well.
                if (c.hsvSaturation() > 120 && c.value() > 120 && std::abs(c.hsvHue() - 50) <= 20) {
                    ++yellowColumns;
                    break;
                }
            }
        }
        // Both emoji together must leave yellow in at least twelve columns.
        EXPECT_GE(yellowColumns, 12) << words.toStdString() << ": two emoji, each some pixels wide";
    }
}
