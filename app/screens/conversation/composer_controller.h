#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "models/chat/get_chat_messages_item.h"

class ChatCubit;
class LoggerRepository;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// What the composer under the thread sends: a text, the save of an edit, a voice note,
// each with the reply target when there is one. It owns the composer's slot, and a
// plain field stands in there until the real composer is set.
class ComposerController : public QObject {
    Q_OBJECT
public:
    // `slot` is the layout the composer goes in; `scrollToBottom` brings the thread down
    // after a send.
    ComposerController(ChatCubit *chat, LoggerRepository *logger, QVBoxLayout *slot,
                       std::function<void()> scrollToBottom, QObject *parent = nullptr);

    // Sends the text, or finishes the edit in progress.
    QCoro::Task<void> postText(QString text);
    // Sends a recorded voice note; a missing file is logged and nothing is sent. Send
    // failures reach the caller.
    QCoro::Task<void> sendVoiceNote(QString path, std::chrono::milliseconds duration);

    void startReply(const GetChatMessagesItem &message);
    void cancelReply();
    void startEdit(const GetChatMessagesItem &message);
    // Gives up the edit in progress: the composer empties, nothing is sent.
    void cancelEdit();
    std::optional<GetChatMessagesItem> replyingTo() const { return replyingTo_; }
    std::optional<GetChatMessagesItem> editingMessage() const { return editingMessage_; }
    // The reply target's server id; a message still waiting for its id is no target.
    std::optional<qint64> replyTargetId() const;

    void setComposer(QWidget *composer);
    QWidget *composer() const { return composer_; }
    void focusComposer();

Q_SIGNALS:
    // The reply target or the message being edited changed.
    void targetChanged();
    // The composer takes this text: a message's text on every Edit, empty once an edit is
    // saved. Leaving edit mode otherwise (a reply started) keeps what is typed.
    void textRequested(const QString &text);
    // A text send the backend refused: the composer takes the text back if it is still empty.
    void unsentTextReturned(const QString &text);

private:
    bool usesFallback() const;

    QPointer<ChatCubit> chat_;
    LoggerRepository *logger_ = nullptr;
    QVBoxLayout *slot_ = nullptr;
    std::function<void()> scrollToBottom_;
    QWidget *composer_ = nullptr;
    QLineEdit *fallback_ = nullptr;
    std::optional<GetChatMessagesItem> editingMessage_;
    std::optional<QString> editingCaption_;
    std::optional<GetChatMessagesItem> replyingTo_;
};
