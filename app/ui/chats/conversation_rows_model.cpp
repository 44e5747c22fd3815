/*
 * Keeps the list pane's rows sorted by SortKey and turns each new ConversationMap into as few
 * model signals as it can. setConversations asks touchedIds which ids differ. With no rows yet, or
 * more than kIncrementalLimit changes, it sorts everything. Otherwise it takes the changed
 * conversations out and puts them back inside the stretch of rows their old and new keys bound,
 * found by binary search with positionOf. apply then lets RowDiff choose between a reset, an
 * insert, a remove or no structural change, swaps the rows in and emits dataChanged for runs whose
 * records differ. rowOf relies on rows_ being sorted by the keys of map_'s records.
 */
#include "ui/chats/conversation_rows_model.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/row_diff.h"

namespace {

// Past this many changed conversations, sorting the whole list again is the cheaper way.
constexpr qsizetype kIncrementalLimit = 32;

// Two handles count as the same record only when they point at one object; a new record with equal
// fields counts as different here, and apply also compares with ==.
bool sameRecord(const GetChatItem &a, const GetChatItem &b) {
    return a.operator->() == b.operator->();
}

}  // namespace

ConversationRowsModel::SortKey ConversationRowsModel::SortKey::of(const GetChatItem &conversation) {
    // A conversation without a last message sorts as if it had one at the local epoch.
    static const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    const auto &last = conversation->lastMessage;
    const QDateTime &time = last ? (*last)->createdAt : epoch;
    SortKey key;
    key.pinned = conversation->isPinned;
    // An invalid time gets hasTime false and time 0, so it sorts after every valid time.
    key.hasTime = time.isValid();
    key.time = key.hasTime ? time.toMSecsSinceEpoch() : 0;
    key.id = conversation->id;
    return key;
}

// Pinned first, then a valid time before none, then the newer time, then the larger id. Example:
// two unpinned conversations last active at the same millisecond, ids 7 and 5: id 7 is listed
// first.
bool ConversationRowsModel::SortKey::before(const SortKey &other) const {
    if (pinned != other.pinned) {
        return pinned;
    }
    if (hasTime != other.hasTime) {
        return hasTime;
    }
    if (time != other.time) {
        return time > other.time;
    }
    return id > other.id;
}

ConversationRowsModel::ConversationRowsModel(QObject *parent) : QAbstractListModel(parent) {}

ConversationRowsModel::Rows ConversationRowsModel::sortedRows(const ConversationMap &conversations) {
    Rows rows;
    rows.reserve(size_t(conversations.size()));
    conversations.forEach([&](const GetChatItem &conversation) {
        rows.push_back({SortKey::of(conversation), conversation});
    });
    // Ties end on id, so two rows with different ids never compare equal and the order is fully
    // fixed.
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.key.before(b.key); });
    return rows;
}

// The first pass walks `next` and counts how many of its ids are already shown. The second pass,
// which looks for removals, runs only when that count falls short of the shown map. Example: 10
// shown and 10 in `next`, one added and one dropped, gives 9 kept, so the dropped id is searched
// for and found.
std::optional<QList<qint64>> ConversationRowsModel::touchedIds(const ConversationMap &next, qsizetype limit) const {
    QList<qint64> touched;
    qsizetype kept = 0;
    bool overLimit = false;
    next.forEach([&](const GetChatItem &conversation) {
        if (overLimit) {
            return;
        }
        const GetChatItem *shown = map_.find(conversation->id);
        if (shown != nullptr) {
            ++kept;
        }
        if (shown == nullptr || !sameRecord(*shown, conversation)) {
            touched.append(conversation->id);
            // forEach cannot stop early, so this flag makes the remaining calls return at once.
            overLimit = touched.size() > limit;
        }
    });
    if (!overLimit && kept != map_.size()) {
        map_.forEach([&](const GetChatItem &conversation) {
            if (!overLimit && !next.contains(conversation->id)) {
                touched.append(conversation->id);
                overLimit = touched.size() > limit;
            }
        });
    }
    if (overLimit) {
        return std::nullopt;
    }
    return touched;
}

// lower_bound gives the first row not listed before `key`: the index of a row holding that key, or
// where a row with it would be inserted.
int ConversationRowsModel::positionOf(const Rows &rows, const SortKey &key) const {
    const auto at = std::lower_bound(rows.begin(), rows.end(), key,
                                     [](const Row &row, const SortKey &wanted) { return row.key.before(wanted); });
    return int(at - rows.begin());
}

void ConversationRowsModel::setConversations(const ConversationMap &conversations) {
    if (conversations == map_) {
        return;
    }
    // With no rows yet (the first load), everything is sorted at once.
    const std::optional<QList<qint64>> touched =
        rows_.empty() ? std::nullopt : touchedIds(conversations, kIncrementalLimit);
    if (!touched) {
        // A full sort reports every conversation as touched.
        lastTouched_ = int(conversations.size());
        map_ = conversations;
        apply(sortedRows(conversations), 0, 0);
        return;
    }
    lastTouched_ = int(touched->size());

    // The shown rows between `first` and `end` are the only ones that can change: every
    // changed conversation leaves from there or lands there.
    const int size = int(rows_.size());
    // Starting empty (first past the end, end at 0), each position widens the range.
    int first = size;
    int end = 0;
    QList<SortKey> leaving;
    QList<Row> arriving;
    for (const qint64 id : *touched) {
        if (const GetChatItem *shown = map_.find(id)) {
            const SortKey key = SortKey::of(*shown);
            leaving.append(key);
            // The old key is in rows_, so `at` is its own row, and end takes one past it.
            const int at = positionOf(rows_, key);
            first = std::min(first, at);
            end = std::max(end, at + 1);
        }
        if (const GetChatItem *fresh = conversations.find(id)) {
            const Row row{SortKey::of(*fresh), *fresh};
            arriving.append(row);
            // A new key is looked up in the old rows, so `at` is a gap between rows and bounds the
            // range without adding a row.
            const int at = positionOf(rows_, row.key);
            first = std::min(first, at);
            end = std::max(end, at);
        }
    }
    map_ = conversations;
    // When nothing was placed (first = size, end = 0), this makes an empty stretch at the end.
    end = std::max(end, first);

    // The new rows of that stretch: the old ones that stay, with the arrivals put in place.
    Rows stretch;
    stretch.reserve(size_t(end - first + arriving.size()));
    for (int row = first; row < end; ++row) {
        // A row stays unless its whole key matches a leaving one.
        if (!leaving.contains(rows_[size_t(row)].key)) {
            stretch.push_back(rows_[size_t(row)]);
        }
    }
    for (const Row &row : arriving) {
        // Each arrival goes in at its sorted place, so the stretch stays sorted after every
        // insert.
        stretch.insert(stretch.begin() + positionOf(stretch, row.key), row);
    }

    Rows next;
    next.reserve(rows_.size() - size_t(end - first) + stretch.size());
    next.insert(next.end(), rows_.begin(), rows_.begin() + first);
    next.insert(next.end(), std::make_move_iterator(stretch.begin()), std::make_move_iterator(stretch.end()));
    next.insert(next.end(), rows_.begin() + end, rows_.end());
    // Rows before `first` and after `end` are passed on unchanged. Example: 100 rows where a new
    // message moves row 40 to the top: it leaves at 40 and arrives at 0, so first = 0, end = 41,
    // and 59 rows are known to be unchanged at the tail.
    apply(std::move(next), first, size - end);
}

// RowDiff matches rows by id; `before` keeps the old rows after the swap so that changed runs can
// compare records. rows_ is replaced between each begin and end call, as the model signals
// require.
void ConversationRowsModel::apply(Rows next, int knownHead, int knownTail) {
    const int oldSize = int(rows_.size());
    const int newSize = int(next.size());
    const RowDiff diff = RowDiff::between(
        oldSize, newSize, [&](int a, int b) { return rows_[size_t(a)].key.id == next[size_t(b)].key.id; }, knownHead,
        knownTail);
    Rows before;
    switch (diff.shape) {
        case RowDiff::Shape::reset:
            beginResetModel();
            rows_ = std::move(next);
            endResetModel();
            // A reset emits no dataChanged: views read every row again.
            return;
        case RowDiff::Shape::insert:
            beginInsertRows({}, diff.first, diff.last);
            before = std::exchange(rows_, std::move(next));
            endInsertRows();
            break;
        case RowDiff::Shape::remove:
            beginRemoveRows({}, diff.first, diff.last);
            before = std::exchange(rows_, std::move(next));
            endRemoveRows();
            break;
        case RowDiff::Shape::none:
            before = std::exchange(rows_, std::move(next));
            break;
    }
    diff.forEachChangedRun(
        oldSize, newSize,
        [&](int a, int b) {
            const GetChatItem &was = before[size_t(a)].conversation;
            const GetChatItem &is = rows_[size_t(b)].conversation;
            // Unchanged when both point at the same record or compare equal.
            return sameRecord(was, is) || was == is;
        },
        [&](int firstRow, int lastRow) { Q_EMIT dataChanged(index(firstRow), index(lastRow)); });
}

// Looks the row up by the key read from map_, then checks the id found there; an unknown id, or a
// row holding another id, gives nothing.
std::optional<int> ConversationRowsModel::rowOf(qint64 conversationId) const {
    const GetChatItem *conversation = map_.find(conversationId);
    if (conversation == nullptr) {
        return std::nullopt;
    }
    const int at = positionOf(rows_, SortKey::of(*conversation));
    if (at < int(rows_.size()) && rows_[size_t(at)].key.id == conversationId) {
        return at;
    }
    return std::nullopt;
}

int ConversationRowsModel::rowCount(const QModelIndex &parent) const {
    // A flat list: children of a valid index have no rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationRowsModel::data(const QModelIndex &index, int role) const {
    // Invalid or out-of-range indexes give an empty value.
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const GetChatItem &conversation = rows_[size_t(index.row())].conversation;
    switch (role) {
        case Qt::DisplayRole:
            return ChatCubit::getChatName(conversation);
        case idRole:
            return conversation->id;
        default:
            return {};
    }
}
