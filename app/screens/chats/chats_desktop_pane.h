#pragma once

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "screens/conversation/conversation_screen.h"
#include "ui/chats/conversation_rows_model.h"

class ChatListDelegate;
class ChatListHeader;
class ConversationFilterModel;
class GetChatItem;
class LoadingSpinner;
class MessageInputBar;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RepaintScheduler;

// The signed-in client's main screen: the conversation list on the left (search, paging
// on scroll, pin and mute on right-click) and the selected conversation on the right.
// All data comes from the chat engine; the pane keeps only its scroll and search state.
class ChatsDesktopPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int listWidth = 300;
    static constexpr int loadMoreDistance = 200;  // from the end of the list, in pixels

    explicit ChatsDesktopPane(ConversationServices services, QWidget *parent = nullptr);
    ~ChatsDesktopPane() override;

    enum class ListPage { list, loading, empty, emptySearch, failed };
    ListPage listPage() const;

    ChatListHeader *header() const { return header_; }
    QListView *listView() const { return list_; }
    ConversationFilterModel *filterModel() const { return filter_; }
    ConversationRowsModel *listModel() const { return model_; }
    ChatListDelegate *delegate() const { return delegate_; }
    LoadingSpinner *pageLoader() const { return pageLoader_; }
    // The conversation screen on the right, or none while the placeholder shows.
    ConversationScreen *conversationScreen() const;
    QWidget *rightPane() const { return right_; }
    // Shows the engine's state on the next turn; tests flush it to look at once.
    RepaintScheduler *repaintScheduler() const { return repaint_; }

    // The right-click menu of a conversation: "Pin"/"Unpin" and "Mute"/"Unmute", each
    // action's data naming its choice ("pin", "mute").
    QMenu *contextMenuFor(const GetChatItem &conversation, QWidget *parent);
    void applyMenuChoice(qint64 conversationId, const QString &choice);

    // Puts the composer (with its voice notes) under a conversation screen, its typing
    // notices and voice notes bound to `conversationId`.
    static void attachComposer(ConversationScreen *screen, QPointer<ChatCubit> chat, qint64 conversationId);

protected:
    void showEvent(QShowEvent *event) override;
    // The pane itself given the keyboard (its page shown again without a better place):
    // the open conversation's composer takes it.
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *pageWidget(ListPage page);
    void restyle();
    void applyState();
    QCoro::Task<void> activateList();
    void showRightPane(std::optional<qint64> selectedId);
    static void attachVoiceNotes(ConversationScreen *screen, MessageInputBar *bar, QPointer<ChatCubit> chat,
                                 qint64 conversationId);
    void setQuery(const QString &text);
    void showNoMatchText();
    void onScroll();
    void loadMoreIfNotScrollable(int attempt = 0);
    void loadMore();
    void selectRow(int row);
    void openContextMenu(const QPoint &pos);

    ConversationServices services_;
    QPointer<ChatCubit> chat_;
    RepaintScheduler *repaint_ = nullptr;
    bool started_ = false;
    bool listLoadFailed_ = false;  // the last load of the list failed; said with a retry
    bool fitCheckPending_ = false;
    std::optional<qint64> shownSelection_;
    bool rightBuilt_ = false;

    ChatListHeader *header_ = nullptr;
    QStackedWidget *listStack_ = nullptr;
    QListView *list_ = nullptr;
    ConversationRowsModel *model_ = nullptr;
    ConversationFilterModel *filter_ = nullptr;
    ChatListDelegate *delegate_ = nullptr;
    LoadingSpinner *pageLoader_ = nullptr;
    LoadingSpinner *firstLoader_ = nullptr;
    QWidget *pages_[5] = {};
    ListPage page_ = ListPage::list;
    QLabel *emptyLabel_ = nullptr;
    QLabel *emptySearchLabel_ = nullptr;
    QLabel *searchOffIcon_ = nullptr;
    QPushButton *clearSearch_ = nullptr;
    QWidget *right_ = nullptr;
    QVBoxLayout *rightLayout_ = nullptr;
    QPointer<QWidget> rightContent_;
    QTimer clock_;  // refreshes the relative times
};
