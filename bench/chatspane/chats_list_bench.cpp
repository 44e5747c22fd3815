// Times the painted conversation list over 1,000 conversations, offscreen:
//   first paint of the list, filtering by one typed letter, and the frame time of
//   last-message updates (one conversation changes, the list repaints).
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/conversation_filter_model.h"
#include "ui/chats/conversation_rows_model.h"

namespace {

// Builds a group conversation whose traits vary by id: the unread count cycles 0, 1, 2 (id 7 has
// 1), and every fiftieth is pinned, so 20 of 1000 are.
GetChatItem conversation(qint64 id, const QDateTime &at, const QString &text) {
    GetChatItemFields fields;
    fields.id = id;
    fields.name = QStringLiteral("Conversation %1").arg(id);
    fields.isGroup = true;
    fields.unreadCount = id % 3;
    fields.isPinned = id % 50 == 0;
    GetChatMessagesItemFields last;
    last.id = MessageId::fromNumber(id * 10);
    last.content = text;
    last.createdAt = at;
    last.conversationId = id;
    fields.lastMessage = GetChatMessagesItem(last);
    return GetChatItem(fields);
}

// Milliseconds with nanosecond resolution, for example 2,500,000 ns gives 2.5.
double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

void paintOnce(QListView &view) {
    // Rendering the viewport into a pixmap of its size makes the delegate paint every visible row.
    QPixmap target(view.viewport()->size());
    view.viewport()->render(&target);
}

}  // namespace

int main(int argc, char **argv) {
    // Falls back to the offscreen platform so the bench runs with no display; a QT_QPA_PLATFORM
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<GetChatItem> items;
    for (qint64 id = 1; id <= 1000; ++id) {
        // Each conversation is 97 seconds older than the one before, so id order is newest first.
        items << conversation(id, now.addSecs(-id * 97), QStringLiteral("Message *%1* about `order` %1").arg(id));
    }
    ConversationMap map = ConversationMap::fromList(items);

    QElapsedTimer timer;
    timer.start();
    ConversationRowsModel model;
    ConversationFilterModel filter(&model);
    ChatListDelegate delegate(&filter);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&filter);
    view.setItemDelegate(&delegate);
    view.resize(300, 900);
    model.setConversations(map);
    // This covers building the models, delegate and view and loading 1000 rows; the timer keeps
    // running through the first paint.
    const double modelMs = ms(timer);
    view.show();
    paintOnce(view);
    std::printf("first paint, 1000 conversations: %.2f ms (of which the model %.2f ms; fonts load on first use)\n",
                ms(timer), modelMs);
    timer.restart();
    paintOnce(view);
    std::printf("a full repaint of the visible rows: %.2f ms\n", ms(timer));

    std::vector<double> filters;
    // Each letter is timed from the query to the repaint; the query is then cleared outside the
    // timing, so every letter starts from the full list.
    for (const char *letter : {"a", "e", "7", "z"}) {
        timer.restart();
        filter.setQuery(QString::fromLatin1(letter));
        paintOnce(view);
        filters.push_back(ms(timer));
        filter.setQuery(QString());
    }
    std::printf("filter by a typed letter (incl. repaint): max %.2f ms over %zu letters\n",
                *std::max_element(filters.begin(), filters.end()), filters.size());

    std::vector<double> frames;
    for (int i = 0; i < 100; ++i) {
        // 37 shares no factor with 1000, so the 100 updates hit distinct conversations: i=0 gives
        // 1, i=1 gives 38, i=2 gives 75.
        const qint64 id = 1 + (i * 37) % 1000;
        GetChatItem changed = conversation(id, now.addMSecs(i), QStringLiteral("update %1").arg(i));
        timer.restart();
        // Timed from the map change through the model reload to the repaint.
        map = map.inserted(changed);
        model.setConversations(map);
        paintOnce(view);
        frames.push_back(ms(timer));
    }
    std::sort(frames.begin(), frames.end());
    // After sorting the 100 frames, index 50 serves as the median and index 98 as the 99th
    // percentile.
    std::printf("last-message update + repaint: p50 %.2f ms, p99 %.2f ms (100 updates)\n", frames[50], frames[98]);
    return 0;
}
