#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "models/chat/get_chat_messages_item.h"
#include "ui/message_actions/message_action_table.h"
#include "ui/message_actions/message_actions_host.h"

class ChatCubit;
class ForwardDialog;
class HoverActionBar;
class LoggerRepository;
class MessageContextMenu;
class MessageCopier;
class QDialog;
class ReactionPicker;

// Everything the user does with one message of the open conversation: the context menu,
// the hover bar, the quick reactions, reply and edit (the screen's composer targets),
// delete after a confirmation, forward, copy and the details dialog. The commands are
// the chat engine's; only messages the server has numbered are named to it.
class MessageActions : public QObject {
    Q_OBJECT
public:
    // A child of the host's widget.
    MessageActions(MessageActionsHost *host, ChatCubit *chat, std::function<std::optional<qint64>()> clientId,
                   LoggerRepository *logger = nullptr);
    ~MessageActions() override;

    MessageCopier &copier() const { return *copier_; }
    HoverActionBar *hoverBar() const { return hoverBar_; }
    std::optional<GetChatMessagesItem> hoverTarget() const { return hoverTarget_; }
    // The message the hover bar is beside; none (the bar hidden) keeps the last one.
    void followHoverTarget(const std::optional<GetChatMessagesItem> &message);

    // Each opens its popup or dialog without blocking and answers it (tests look it up).
    MessageContextMenu *showContextMenu(const GetChatMessagesItem &message, const QPoint &globalPos);
    ReactionPicker *showReactionPicker(const GetChatMessagesItem &message, const QPoint &globalPos);
    ForwardDialog *showForwardPicker(const GetChatMessagesItem &message);
    QDialog *showMessageInfo(const GetChatMessagesItem &message);
    QDialog *confirmDelete(const GetChatMessagesItem &message);
    QDialog *showProfile();

    void perform(MessageAction action, const GetChatMessagesItem &message, const QPoint &globalPos);
    void react(const GetChatMessagesItem &message, const QString &emoji);
    void copy(const GetChatMessagesItem &message);
    // Emoji the signed-in client already reacted with.
    QSet<QString> ownReactions(const GetChatMessagesItem &message) const;

Q_SIGNALS:
    // A text shown to the user as a snack bar (tests read it).
    void notified(const QString &text);

private:
    void notify(const QString &text);
    QCoro::Task<void> copyAndNotify(GetChatMessagesItem message);
    bool isOwn(const GetChatMessagesItem &message) const;

    MessageActionsHost *host_ = nullptr;  // alive while `screen_` is
    QPointer<QWidget> screen_;
    QPointer<ChatCubit> chat_;
    std::function<std::optional<qint64>()> clientId_;
    LoggerRepository *logger_ = nullptr;
    MessageCopier *copier_ = nullptr;
    HoverActionBar *hoverBar_ = nullptr;
    std::optional<GetChatMessagesItem> hoverTarget_;
};
