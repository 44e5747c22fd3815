#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/emoji/whole_emoji.h"

class QVariantAnimation;

// One entry of the sidebar: an icon and, while expanded, its label; collapsed, the label
// is its tool tip. The selected entry stands on a tinted rounded box.
class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarItem(char32_t icon, char32_t selectedIcon, QString labelKey, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setCollapsed(bool collapsed);
    void setBadgeCount(qint64 count);
    qint64 badgeCount() const { return badge_; }
    void setAccent(std::optional<QColor> accent);
    QString label() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(48, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void retranslate();

    char32_t icon_;
    char32_t selectedIcon_;
    QString labelKey_;
    bool selected_ = false;
    bool collapsed_ = false;
    bool hovered_ = false;
    qint64 badge_ = 0;
    std::optional<QColor> accent_;
    double selection_ = 0;  // 0..1, animated over 150 ms
    QVariantAnimation *selectionAnimation_ = nullptr;
};

// The card of the live call at the sidebar's foot: "In Call" and the caller's name.
class SidebarCallCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarCallCard(QWidget *parent = nullptr);
    void setCallerName(const QString &name);
    QString callerName() const { return name_; }
    QSize sizeHint() const override { return QSize(200, 60); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString name_;
    WholeEmoji::FittedText nameLine_;  // each emoji one picture
};

// The sidebar of the signed-in area: chats, the live call (while there is one) and, at
// the foot, settings and the live call's card (expanded only).
class DesktopSidebar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSidebar(QWidget *parent = nullptr);

    void setCollapsed(bool collapsed);
    void setSelection(int selectedIndex, bool isOnSettings);
    void setUnreadCount(qint64 count);
    // The live call's presence and its caller; absent name shows key "caller".
    // The call entry follows any ongoing call; the "In Call" card only a connected one, not
    // one that still rings or is being torn down.
    void setCall(bool ongoing, bool connected, const std::optional<QString> &callerName);

    SidebarItem *chatsItem() const { return chats_; }
    SidebarItem *callItem() const { return call_; }
    SidebarItem *settingsItem() const { return settings_; }
    SidebarCallCard *callCard() const { return card_; }

Q_SIGNALS:
    void navigate(int index);
    void openSettings();

private:
    void updateCardVisibility();

    SidebarItem *chats_ = nullptr;
    SidebarItem *call_ = nullptr;
    SidebarItem *settings_ = nullptr;
    SidebarCallCard *card_ = nullptr;
    bool collapsed_ = false;
    bool connected_ = false;
};
