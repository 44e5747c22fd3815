#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class UnreadCountBadge;

// The top of the conversation list: the "Chats" title, the total unread count and the
// search toggle; while searching, a rounded search field under them. Escape in the field
// closes the search as the toggle does.
class ChatListHeader : public QWidget {
    Q_OBJECT
public:
    explicit ChatListHeader(QWidget *parent = nullptr);

    void setUnreadCount(qint64 count);
    bool isSearching() const { return searching_; }
    void openSearch();
    void closeSearch();

    // The search field, built on first use.
    QLineEdit *searchField();
    QToolButton *searchToggle() const { return toggle_; }
    UnreadCountBadge *badge() const { return badge_; }

Q_SIGNALS:
    void searchChanged(const QString &text);
    // The search closed while its field had the keyboard focus: the owner gives it a home.
    void focusReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void restyle();

    QLabel *title_ = nullptr;
    UnreadCountBadge *badge_ = nullptr;
    QToolButton *toggle_ = nullptr;
    QWidget *fieldRow_ = nullptr;
    QLineEdit *field_ = nullptr;
    bool searching_ = false;
    QVBoxLayout *column_ = nullptr;
};

// A rounded count in the accent colour; hidden at zero.
class UnreadCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit UnreadCountBadge(QWidget *parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return count_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text() const;
    qint64 count_ = 0;
};
