#pragma once

#include <QWidget>

#include "models/chat/get_chat_item.h"
#include "models/chat/get_chat_messages_item.h"
#include "ui/message_details/message_receipts.h"

class QDialog;
class QVBoxLayout;

// The message-info view: a preview of the message, its reactions with who reacted,
// the participants who read it and those it was only delivered to. Read-only.
class MessageInfoSheet : public QWidget {
    Q_OBJECT
public:
    MessageInfoSheet(GetChatMessagesItem message, GetChatItem chat, qint64 currentClientId, QWidget *parent = nullptr);

    const MessageReceipts &receipts() const { return receipts_; }

    // The sheet in a 420 by 560 dialog, opened without blocking; closes itself on back.
    static QDialog *openDialog(const GetChatMessagesItem &message, const GetChatItem &chat, qint64 currentClientId,
                               QWidget *parent);

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *buildPreview();
    QWidget *buildReactions();
    QWidget *buildReceiptSection(const QString &objectName, const QString &title, const QColor &colour,
                                 const QList<ParticipantStatus> &entries, const QString &emptyText);
    QWidget *sectionHeader(const QString &icon, const QColor &colour, const QString &title, qint64 count);
    QWidget *personTile(const QString &name, const QString &subtitle, const QColor &avatarColour, int radius,
                        const std::optional<QString> &pictureUrl);
    QWidget *divider();

    GetChatMessagesItem message_;
    GetChatItem chat_;
    qint64 currentClientId_;
    MessageReceipts receipts_;
};
