#include "ui/chats/chat_list_view.h"

void ChatListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
    if (!topLeft.isValid() || !bottomRight.isValid() || !uniformItemSizes() || viewMode() != QListView::ListMode) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Rows are of one height and stacked: the run is one band, clipped to the viewport.
    const QRect first = visualRect(topLeft);
    const QRect last = visualRect(bottomRight);
    const QRect band = first.united(last);
    const QRect shown = QRect(0, band.top(), viewport()->width(), band.height()).intersected(viewport()->rect());
    if (!shown.isEmpty()) {
        viewport()->update(QRect(0, shown.top(), viewport()->width(), shown.height()));
    }
}
