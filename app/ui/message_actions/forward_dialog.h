#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>

#include "blocs/chat/chat_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ForwardTile;

// Picks the conversations a message is forwarded to: a search over the names, the
// chosen conversations as chips in the order they were chosen, a list of tiles that
// toggle, and a send button with the count. The dialog closes only when the forward
// succeeded; a failure leaves it open with the button enabled again.
class ForwardDialog : public QDialog {
    Q_OBJECT
public:
    using Forward = std::function<QCoro::Task<void>(qint64 messageId, QList<qint64> targetConversationIds)>;

    // Every conversation of the state except the open one, in the state's order.
    static QList<GetChatItem> candidatesFrom(const ChatState &state);

    ForwardDialog(QList<GetChatItem> candidates, GetChatMessagesItem message, Forward forward,
                  QWidget *parent = nullptr);

    void setQuery(const QString &text);
    void toggle(qint64 conversationId);
    QList<qint64> selected() const { return selected_; }
    QList<qint64> filteredIds() const;  // the tiles shown, in order
    bool isSending() const { return sending_; }
    QPushButton *sendButton() const { return send_; }
    QLineEdit *searchField() const { return search_; }
    QString emptyText() const;  // the text shown over an empty list, else empty
    // The line under a conversation's name: "Group", its last message and when.
    QString subtitleOf(qint64 conversationId) const;

    // Forwards to the chosen conversations; closes the dialog when that worked.
    QCoro::Task<void> send();

Q_SIGNALS:
    // The message went to this many conversations.
    void forwarded(int count);

private:
    void rebuildChips();
    void refresh();
    void applyTheme();

    QList<GetChatItem> candidates_;
    GetChatMessagesItem message_;
    Forward forward_;
    QString query_;
    QList<qint64> selected_;
    bool sending_ = false;

    QLineEdit *search_ = nullptr;
    QWidget *chips_ = nullptr;
    QScrollArea *chipsArea_ = nullptr;
    QVBoxLayout *tilesLayout_ = nullptr;
    QList<ForwardTile *> tiles_;
    QWidget *empty_ = nullptr;
    QLabel *emptyLabel_ = nullptr;
    QWidget *sendArea_ = nullptr;
    QPushButton *send_ = nullptr;
    QToolButton *close_ = nullptr;
};
