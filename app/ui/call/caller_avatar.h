#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class ChatCubit;
class RepaintScheduler;
struct ChatState;

// The caller's round avatar: the picture of the conversation the call belongs to when it
// has one, else a person icon on a colour taken from the caller's name; optionally with
// two rings pulsing outwards while a call rings.
class CallerAvatar : public QWidget {
    Q_OBJECT
public:
    CallerAvatar(const QString &name, int radius, bool pulsing, QWidget *parent = nullptr);

    // The name gives the fill colour; an empty name takes the text of "caller".
    void setName(const QString &name);
    // The call's conversation (its id as text, as the call record carries it), whose
    // picture the avatar shows while `chat` knows one; it follows the chat's changes.
    void setConversation(ChatCubit *chat, const std::optional<QString> &conversationId);

    // The picture address of the conversation whose id is `conversationId` read as an
    // integer, when it has a non-empty one.
    static std::optional<QString> pictureUrlFor(const ChatState &state, const std::optional<QString> &conversationId);

    const std::optional<QString> &pictureUrl() const { return pictureUrl_; }
    bool showsPicture() const { return !picture_.isNull(); }
    // Looks the picture up on the turn after a chat change; tests flush it to look at once.
    RepaintScheduler *repaintScheduler() const { return repaint_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refreshPicture();

    QString name_;
    int radius_;
    bool pulsing_;
    RepaintScheduler *repaint_;
    QVariantAnimation pulse_;
    QPointer<ChatCubit> chat_;
    QMetaObject::Connection chatChanges_;
    std::optional<QString> conversationId_;
    std::optional<QString> pictureUrl_;
    QPixmap picture_;
};
