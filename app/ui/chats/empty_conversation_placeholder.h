#pragma once

#include <QWidget>

// The right side of the chats pane while no conversation is selected.
class EmptyConversationPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit EmptyConversationPlaceholder(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
