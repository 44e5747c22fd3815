#pragma once

#include <QFont>
#include <QWidget>

class QLabel;
class QToolButton;
class QProgressBar;
class LoadingSpinner;

// The conversation's header: avatar, name and presence (a tap opens the profile), the
// close, search and (groups only) participants actions, and a thin bar while an older
// page loads.
class ConversationAppBar : public QWidget {
    Q_OBJECT
public:
    explicit ConversationAppBar(QWidget *parent = nullptr);

    void setConversation(const QString &name, const QString &presence, bool isGroup);
    // The conversation's picture (empty: none); the person icon stays until it loads.
    void setPictureUrl(const QString &url);
    bool showsPicture() const;
    void setLoadingConversation(bool loading);
    void setLoadingMore(bool loading);
    void applyTheme();

    // The title's two lines over `base`, and the actions' icon size.
    static QFont nameFont(QFont base);
    static QFont presenceFont(QFont base);
    static constexpr int kIconSize = 22;

    QLabel *nameLabel() const { return name_; }
    QLabel *presenceLabel() const { return presence_; }
    QToolButton *participantsButton() const { return participants_; }
    QProgressBar *pagingBar() const { return paging_; }

Q_SIGNALS:
    void closeRequested();
    void searchRequested();
    void participantsRequested();
    void titleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Avatar;
    Avatar *avatar_;
    QWidget *title_;
    QLabel *name_;
    QLabel *presence_;
    LoadingSpinner *spinner_;
    QToolButton *close_;
    QToolButton *search_;
    QToolButton *participants_;
    QProgressBar *paging_;
};
