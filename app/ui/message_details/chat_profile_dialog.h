#pragma once

#include <QDialog>
#include <QWidget>

#include "models/chat/get_chat_item.h"

class CircleAvatar;

// "chat-profile-avatar-<id>": the name that ties the header's avatar to the dialog's.
QString chatProfileHeroTag(qint64 conversationId);

// The conversation's profile: large avatar, name, kind, start date, mute and pin state
// and, for a group, its participants. A tap on a picture opens it full screen.
class ChatProfilePreviewBody : public QWidget {
    Q_OBJECT
public:
    ChatProfilePreviewBody(GetChatItem chat, QString chatName, QWidget *parent = nullptr);

    CircleAvatar *largeAvatar() const { return avatar_; }
    QStringList metaTitles() const { return metaTitles_; }
    QStringList participantNames() const { return participantNames_; }
    QString subtitle() const { return subtitle_; }

Q_SIGNALS:
    void closeRequested();

private:
    void openFullscreen();

    GetChatItem chat_;
    QString chatName_;
    CircleAvatar *avatar_ = nullptr;
    QStringList metaTitles_;
    QStringList participantNames_;
    QString subtitle_;
};

// Shows the profile in a 420-wide dialog without blocking; answers the dialog.
QDialog *showChatProfilePreview(QWidget *parent, const GetChatItem &chat, const QString &chatName);
