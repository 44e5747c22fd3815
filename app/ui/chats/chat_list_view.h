#pragma once

#include <QListView>

// The conversation list's view. A change to a run of rows repaints only those of its rows
// that are on screen: a plain list view repaints its whole viewport for any run longer
// than one row, which turns a stream of last-message updates into full repaints.
class ChatListView : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
};
