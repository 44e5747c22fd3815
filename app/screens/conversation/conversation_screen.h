#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "blocs/chat/chat_state.h"
#include "blocs/chat/message_list_model.h"
#include "screens/conversation/composer_controller.h"
#include "screens/conversation/read_receipt_policy.h"
#include "ui/attachments/attachment_size_limit.h"
#include "ui/conversation/attachment_picker_dialog.h"
#include "ui/media_viewers/document_opener.h"
#include "ui/media_viewers/media_viewer_services.h"
#include "ui/message_actions/message_actions_host.h"

class ChatBackground;
class ChatCubit;
class ConversationAppBar;
class ConversationSearchBar;
class MessageActions;
class MessageJumper;
class DropOverlay;
class LinkPreviewFetcher;
class LinkPreviewStore;
class LoadFailedNotice;
class LoadingSpinner;
class LoggerRepository;
class MessageBubblePainter;
class MessageListView;
class QStackedLayout;
class QToolButton;
class RepaintScheduler;
class ThreadPaging;
class UnifiedFileViewer;
class WindowVisibilityWatch;

// What the conversation screen works with: the registry's instances in the running
// application (fromRegistry), the tests' own otherwise.
struct ConversationServices {
    QPointer<ChatCubit> chat;
    std::function<std::optional<qint64>()> clientId;  // the signed-in client
    LoggerRepository *logger = nullptr;
    LinkPreviewFetcher *linkPreviews = nullptr;  // none: no link previews
    // The attachments' downloads, saves and opening with the desktop.
    MediaViewerServices media = MediaViewerServices::defaults();
    DocumentOpener opener = DocumentOpener::defaults();
    qint64 maxAttachmentBytes = AttachmentSizeLimit::kDefaultBytes;  // what one message may carry
    // How long the thread rests after a change before it is marked read.
    std::chrono::milliseconds readRest = ReadReceiptPolicy::kDefaultRest;

    static ConversationServices fromRegistry();
};

// The thread of the conversation selected in the chat engine: the header with name,
// presence and actions, the painted message list (newest at the bottom, older pages on
// demand), the typing row, the scroll-to-bottom button and the composer slot. Messages
// are marked read while the thread is on screen; files dropped on it or picked in the
// attach dialog are handed to `filesChosen`. The composer's sends, the read receipts, the
// paging and the drop of files each have a class of their own; the screen lays them out
// and wires them.
class ConversationScreen : public QWidget, public MessageActionsHost {
    Q_OBJECT
public:
    explicit ConversationScreen(ConversationServices services, quint64 pageKey = 0, QWidget *parent = nullptr);
    ~ConversationScreen() override;

    quint64 pageKey() const { return pageKey_; }

    // The composer's send: sends the text, or finishes the edit in progress.
    QCoro::Task<void> handlePostText(QString text) { return composer_->postText(std::move(text)); }
    bool isMsgOwner(const GetChatMessagesItem &message) const override;
    void startReply(const GetChatMessagesItem &message) override { composer_->startReply(message); }
    void cancelReply() { composer_->cancelReply(); }
    void startEdit(const GetChatMessagesItem &message) override { composer_->startEdit(message); }
    // Gives up the edit in progress: the composer empties, nothing is sent.
    void cancelEdit() { composer_->cancelEdit(); }
    std::optional<GetChatMessagesItem> replyingTo() const { return composer_->replyingTo(); }
    std::optional<GetChatMessagesItem> editingMessage() const { return composer_->editingMessage(); }
    // The attach dialog; the picked files go to `filesChosen`.
    void toggleAttachmentModal();
    // Files to send from a drop, a paste or the picker: handed on with the reply target.
    void handleFiles(const QStringList &paths);
    // A recorded voice note: sent as a file of the selected conversation with the reply
    // target; a missing file is logged and nothing is sent. Send failures reach the caller.
    QCoro::Task<void> handleVoiceNote(QString path, std::chrono::milliseconds duration) {
        return composer_->sendVoiceNote(std::move(path), duration);
    }

    // Shows a message by its index in the thread counted from the newest (0), or by id,
    // and flashes it.
    bool jumpToMessageIndex(int indexFromNewest);
    bool jumpToMessage(const MessageId &id);
    void scrollToBottom();

    // The composer's place under the thread; the screen owns what is put there. Until the
    // composer lands a plain field stands in.
    void setComposer(QWidget *composer) { composer_->setComposer(composer); }
    QWidget *composer() const { return composer_->composer(); }
    // One action bar shown beside the hovered message; `rowActionTarget` names its message.
    void setRowActionBar(QWidget *bar) override;
    QWidget *hostWidget() override { return this; }

    MessageListView *listView() const { return list_; }
    MessageListModel *model() const { return model_; }
    ConversationAppBar *appBar() const { return appBar_; }
    ChatBackground *background() const { return background_; }
    QToolButton *scrollToBottomButton() const { return toBottom_; }
    DropOverlay *dropOverlay() const { return dropOverlay_; }
    MessageBubblePainter &bubblePainter() const { return *bubbles_; }
    // What the user does with a message (menu, hover bar, forward, copy, details).
    MessageActions *messageActions() const { return actions_; }
    ConversationSearchBar *searchBar() const { return searchBar_; }
    MessageJumper *jumper() const { return jumper_; }
    ReadReceiptPolicy *readReceipts() const { return readReceipts_; }
    // Brings the widgets up to the chat engine's state (done once per event-loop turn).
    RepaintScheduler *stateView() const { return stateView_; }
    // How long a row jumped to stays flashed.
    static constexpr int kFlashMs = 1100;
    // The cell each attachment of a bubble is drawn and opened with.
    UnifiedFileViewer *fileViewer() const { return fileViewer_; }
    bool isShownToUser() const;

Q_SIGNALS:
    void filesChosen(const QStringList &paths, std::optional<qint64> replyToMessageId);
    void messageMenuRequested(const GetChatMessagesItem &message, const QPoint &globalPos);
    void reactionDetailsRequested(const GetChatMessagesItem &message);
    void rowActionTarget(const std::optional<GetChatMessagesItem> &message);
    void searchRequested();
    void profileRequested();
    void participantsRequested();
    void linkActivated(const QString &url);
    // The reply target or the message being edited changed: the composer follows.
    void composerTargetChanged();
    // The composer takes this text: a message's text on every Edit, empty once an edit is
    // saved. Leaving edit mode otherwise (a reply started) keeps what is typed.
    void composerTextRequested(const QString &text);
    // A text send the backend refused: the composer takes the text back if it is still empty.
    void unsentTextReturned(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildList(QWidget *thread);
    void buildLinkPreviews();
    QCoro::Task<void> init();
    void showLoadFailure();
    void applyState();
    void applyTheme();
    void updateOpenFlag();
    void positionOverlays();
    void suppressAutoScrollBriefly();
    void placeRowActionBar(int row);
    void onRowClicked(int row, const QPoint &pos);
    void showParticipants();
    void pickFiles(AttachmentPickerDialog::Kind kind);

    ConversationServices services_;
    quint64 pageKey_ = 0;
    QPointer<ChatCubit> chat_;
    ChatState shown_;        // the state the widgets show
    bool hasShown_ = false;  // whether `shown_` was applied once
    bool initStarted_ = false;
    bool suppressAutoScroll_ = false;
    QSet<QString> flashed_;

    ConversationAppBar *appBar_ = nullptr;
    ConversationSearchBar *searchBar_ = nullptr;
    MessageActions *actions_ = nullptr;
    MessageJumper *jumper_ = nullptr;
    QStackedLayout *threadStack_ = nullptr;
    LoadingSpinner *threadSpinner_ = nullptr;
    LoadFailedNotice *loadFailure_ = nullptr;  // built on the first failed load
    ChatBackground *background_ = nullptr;
    MessageListView *list_ = nullptr;
    MessageListModel *model_ = nullptr;
    std::unique_ptr<MessageBubblePainter> bubbles_;
    LinkPreviewStore *previews_ = nullptr;
    UnifiedFileViewer *fileViewer_ = nullptr;
    QToolButton *toBottom_ = nullptr;
    ComposerController *composer_ = nullptr;
    QWidget *rowActionBar_ = nullptr;
    DropOverlay *dropOverlay_ = nullptr;
    ReadReceiptPolicy *readReceipts_ = nullptr;
    ThreadPaging *paging_ = nullptr;
    RepaintScheduler *stateView_ = nullptr;
    WindowVisibilityWatch *windowWatch_ = nullptr;
};
