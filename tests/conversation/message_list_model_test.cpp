// The thread's list model: what each kind of state change looks like to a view.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "blocs/chat/message_list_model.h"

namespace {

// Builds a text message in conversation 7 whose creation time is a fixed base time plus `second`
// seconds. Helpers that pass rising seconds therefore get messages whose time order matches the
// order of their ids.
GetChatMessagesItem message(const MessageId &id, const QString &content, int second) {
    GetChatMessagesItemFields f;
    f.id = id;
    f.content = content;
    f.createdAt = QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC).addSecs(second);
    f.conversationId = 7;
    f.messageType = QStringLiteral("text");
    return GetChatMessagesItem(std::move(f));
}

// The id serves both as content suffix and as time offset. For example, numbered(12) has content
// "m12" and lies 12 seconds after the base, so a larger id is always a later message.
GetChatMessagesItem numbered(qint64 id) {
    return message(MessageId::fromNumber(id), QStringLiteral("m%1").arg(id), int(id));
}

// The thread keeps the ids in the order given; callers pass them ascending so that list order and
// time order agree.
MessageThread threadOf(std::initializer_list<qint64> ids) {
    QList<GetChatMessagesItem> list;
    for (const qint64 id : ids) {
        list.append(numbered(id));
    }
    return MessageThread::fromList(list);
}

// Records the model's signals as short words: "insert 0-1", "remove 2-2", "change 3-3", "reset".
class ModelRecorder : public QObject {
public:
    // The lambdas use this recorder as their context object, so the connections end when it is
    // destroyed. Creating it after setup keeps the setup's signals out of the log.
    explicit ModelRecorder(QAbstractItemModel &model) {
        connect(&model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int a, int b) { log << QStringLiteral("insert %1-%2").arg(a).arg(b); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int a, int b) { log << QStringLiteral("remove %1-%2").arg(a).arg(b); });
        // Only the first and last rows of a changed range are logged and the roles argument is
        // ignored, so any data change on the same rows reads the same.
        connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
            log << QStringLiteral("change %1-%2").arg(a.row()).arg(b.row());
        });
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
    }
    // Returns the log and empties it, so each expectation sees only the signals caused by the step
    // just before it.
    QStringList take() {
        QStringList out = log;
        log.clear();
        return out;
    }
    QStringList log;
};

// The steps build on each other: each expected signal depends on the thread the previous step left
// in the model, so reordering them changes every later expectation. The first page lands in an
// empty model as an insert, not a reset.
TEST(MessageListModel, reportsEachKindOfThreadChangeAsTheFewestRowSignals) {
    MessageListModel model;
    ModelRecorder recorder(model);

    model.setThread(threadOf({10, 11, 12}));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("insert 0-2")}) << "first page";

    // The three older ids sort before 10, so they become rows 0 to 2 and the old rows shift down
    // untouched.
    model.setThread(threadOf({7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("insert 0-2")}) << "older page on top";

    model.setThread(threadOf({7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("insert 6-6")}) << "arriving message at the bottom";

    // Id 9 sat at row 2 of 7, 8, 9, 10, 11, 12, so dropping it is a single-row removal.
    model.setThread(threadOf({7, 8, 10, 11, 12, 13}));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("remove 2-2")}) << "deleted message";

    // Row 3 of 7, 8, 10, 11, 12, 13 is id 11. It keeps its id and place and only its content
    // changes, so the expected signal is a change rather than a remove and insert.
    MessageThread edited = model.thread().replacedAt(
        3, model.messageAt(3).with([](GetChatMessagesItemFields &f) { f.content = QStringLiteral("edited"); }));
    model.setThread(edited);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("change 3-3")}) << "edited message";

    model.setThread(edited);
    EXPECT_TRUE(recorder.take().isEmpty()) << "the same thread again";

    // Ids 1 and 2 share nothing with the shown rows, so the whole list is reset instead of being
    // reported row by row.
    model.setThread(threadOf({1, 2}));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("reset")}) << "another conversation";
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(MessageListModel, aTemporaryIdReplacedByTheServerIdUpdatesItsRowInPlace) {
    MessageListModel model;
    // Its time offset of 590 seconds places it after messages 1 and 2, so it takes row 2.
    const GetChatMessagesItem pending = message(MessageId::fromText(QStringLiteral("1778000000123")), "hi", 590);
    QList<GetChatMessagesItem> rows{numbered(1), numbered(2), pending};
    model.setThread(MessageThread::fromList(rows));
    // Created after the first setThread so the initial inserts are not logged. The spy counts
    // removals on its own as a second check.
    ModelRecorder recorder(model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // Only the id changes; time, content and position are the same as before.
    rows[2] = pending.with([](GetChatMessagesItemFields &f) { f.id = MessageId::fromNumber(3); });
    model.setThread(MessageThread::fromList(rows));

    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("change 2-2")});
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model.rowOf(MessageId::fromNumber(3)), 2);
    EXPECT_EQ(model.rowOf(MessageId::fromText(QStringLiteral("1778000000123"))), std::nullopt);
}

// Every row changes at once, and the expectation is one range from row 0 to row 3 rather than four
// single-row signals.
TEST(MessageListModel, readMarkingThatTouchesEveryMessageIsOneChangedRange) {
    MessageListModel model;
    model.setThread(threadOf({1, 2, 3, 4}));
    ModelRecorder recorder(model);
    model.setThread(model.thread().mapped(
        [](const GetChatMessagesItem &m) { return m.with([](GetChatMessagesItemFields &f) { f.isRead = true; }); }));
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("change 0-3")});
}

// With three rows, rowFromNewest(0) maps to row 2 (id 3) and rowFromNewest(2) maps to row 0 (id
// 1).
TEST(MessageListModel, countsRowsFromTheNewestAsTheThreadListDoes) {
    MessageListModel model;
    model.setThread(threadOf({1, 2, 3}));
    EXPECT_EQ(model.messageAt(model.rowFromNewest(0))->id, MessageId::fromNumber(3));
    EXPECT_EQ(model.messageAt(model.rowFromNewest(2))->id, MessageId::fromNumber(1));
}

}  // namespace

namespace {

// With two thousand rows, the model must still report just the one inserted row and, later, just
// the one edited row.
TEST(MessageListModel, comparesOnlyWhatTheEngineChangedInALongThread) {
    QList<GetChatMessagesItem> list;
    for (qint64 id = 1; id <= 2000; ++id) {
        list.append(numbered(id));
    }
    MessageListModel model;
    model.setThread(MessageThread::fromList(list));
    ModelRecorder recorder(model);
    // Message 2001 is later than every other message, so insertedByTime places it after row 1999
    // and the expected insert is at row 2000.
    const MessageThread grown = model.thread().insertedByTime(numbered(2001));
    EXPECT_GE(model.thread().sharedHead(grown), 1900) << "the engine's insert shares the untouched chunks";
    model.setThread(grown);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("insert 2000-2000")});

    // Row 5 holds id 6; editing its content yields a single-row change.
    const MessageThread edited = model.thread().replacedAt(
        5, model.messageAt(5).with([](GetChatMessagesItemFields &f) { f.content = QStringLiteral("changed"); }));
    model.setThread(edited);
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("change 5-5")});
}

}  // namespace
