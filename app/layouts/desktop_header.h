#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;

// The signed-in client's avatar: the profile picture in a circle, else the name's
// first letter. A click opens settings.
class UserAvatarButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit UserAvatarButton(QWidget *parent = nullptr);

    // An empty picture URL shows the initial.
    void setClient(const QString &name, const QString &pictureUrl);
    QString initial() const;
    bool hasPicture() const { return !picture_.isNull(); }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPicture(const QString &url);

    QString name_;
    QString pictureUrl_;
    QPixmap picture_;
};

// The unread count on the chats icon in the header.
class UnreadIndicator : public QWidget {
    Q_OBJECT
public:
    explicit UnreadIndicator(QWidget *parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return count_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 count_ = 0;
};

// The header of the signed-in area: the sidebar toggle, the logo, the unread count and,
// while a client is signed in, the settings button and the avatar.
class DesktopHeader : public QWidget {
    Q_OBJECT
public:
    explicit DesktopHeader(QWidget *parent = nullptr);

    void setCollapsed(bool collapsed);
    void setUnreadCount(qint64 count);
    // Nothing: no client signed in (no settings button, no avatar).
    void setClient(const std::optional<QString> &name, const QString &pictureUrl);

    QToolButton *toggleButton() const { return toggle_; }
    QToolButton *settingsButton() const { return settings_; }
    UserAvatarButton *avatar() const { return avatar_; }
    UnreadIndicator *unread() const { return unread_; }

Q_SIGNALS:
    void toggleSidebar();
    void openSettings();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    bool collapsed_ = false;
    QToolButton *toggle_ = nullptr;
    QToolButton *settings_ = nullptr;
    UserAvatarButton *avatar_ = nullptr;
    UnreadIndicator *unread_ = nullptr;
    QWidget *clientArea_ = nullptr;
};
