#pragma once

#include <QWidget>

// What "/chats" shows until the conversation list pane is built: a calm empty state.
class ChatsPlaceholderPane : public QWidget {
    Q_OBJECT
public:
    explicit ChatsPlaceholderPane(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
