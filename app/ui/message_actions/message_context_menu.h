#pragma once

#include <QMenu>

#include <optional>

#include "ui/message_actions/message_action_table.h"

class QWidgetAction;

// One row of the message menu: an 18-pixel icon and, 10 to its right, the label; a
// dangerous command draws both in the theme's error colour.
class MessageMenuRow : public QWidget {
    Q_OBJECT
public:
    MessageMenuRow(const QString &iconName, const QString &label, bool danger, QWidget *parent = nullptr);

    QString label() const { return label_; }
    bool isDanger() const { return danger_; }
    void setHighlighted(bool highlighted);
    QSize sizeHint() const override;

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString iconName_;
    QString label_;
    bool danger_ = false;
    bool highlighted_ = false;
};

// The context menu of one message: the actions of the action table, 48 pixels a row,
// rounded corners of radius 10. `exec` answers the chosen action, or nothing when the
// menu was dismissed.
class MessageContextMenu : public QMenu {
    Q_OBJECT
public:
    MessageContextMenu(const QList<MessageActionTable::Entry> &entries, QWidget *parent = nullptr);

    std::optional<MessageAction> execAt(const QPoint &globalPos);
    std::optional<MessageAction> chosen() const { return chosen_; }
    QList<MessageAction> actionsShown() const;
    int dividerCount() const;
    MessageMenuRow *rowFor(MessageAction action) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(MessageAction action);
    void highlight(int index);

    QList<std::pair<MessageAction, QWidgetAction *>> rows_;
    int highlighted_ = -1;
    std::optional<MessageAction> chosen_;
};
