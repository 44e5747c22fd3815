#include "layouts/desktop_sidebar.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/layout_paint.h"

namespace {

constexpr int kItemMarginH = 8;
constexpr int kItemMarginV = 3;
constexpr int kItemPadV = 10;
constexpr int kItemPadH = 12;
constexpr int kIconSize = 22;
constexpr qreal kItemRadius = 12;

constexpr char32_t kChatsIcon = 0xE155;
constexpr char32_t kChatsSelectedIcon = 0xE154;
constexpr char32_t kCallIcon = 0xEF1A;
constexpr char32_t kCallSelectedIcon = 0xE126;
constexpr char32_t kSettingsIcon = 0xF36E;
constexpr char32_t kSettingsSelectedIcon = 0xE57F;

// The divider above the settings entry.
class SidebarDivider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), LayoutPaint::withOpacity(appColors(this).divider, 0.85));
    }
};

}  // namespace

SidebarItem::SidebarItem(char32_t icon, char32_t selectedIcon, QString labelKey, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), selectedIcon_(selectedIcon), labelKey_(std::move(labelKey)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    selectionAnimation_ = new QVariantAnimation(this);
    selectionAnimation_->setDuration(150);
    connect(selectionAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        selection_ = value.toDouble();
        update();
    });
    ::retranslate(this, [this] { retranslate(); });
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, qOverload<>(&QWidget::update));
}

QString SidebarItem::label() const {
    return t(this, labelKey_);
}

void SidebarItem::retranslate() {
    setAccessibleName(label());
    setToolTip(collapsed_ ? plainToolTip(label()) : QString());
    update();
}

void SidebarItem::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    selectionAnimation_->stop();
    selectionAnimation_->setStartValue(selection_);
    selectionAnimation_->setEndValue(selected ? 1.0 : 0.0);
    selectionAnimation_->start();
}

void SidebarItem::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    retranslate();
}

void SidebarItem::setBadgeCount(qint64 count) {
    if (count != badge_) {
        badge_ = count;
        update();
    }
}

void SidebarItem::setAccent(std::optional<QColor> accent) {
    accent_ = std::move(accent);
    update();
}

QSize SidebarItem::sizeHint() const {
    return QSize(200, kIconSize + 2 * kItemPadV + 2 * kItemMarginV);
}

void SidebarItem::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SidebarItem::paintEvent(QPaintEvent *) {
    const AppColorsExtension &colours = appColors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kItemMarginH, kItemMarginV, -kItemMarginH, -kItemMarginV);

    QPainterPath shape;
    shape.addRoundedRect(box, kItemRadius, kItemRadius);
    if (selection_ > 0) {
        painter.fillPath(shape, LayoutPaint::withOpacity(colours.accent, 0.12 * selection_));
    }
    if (hovered_ || isDown()) {
        painter.fillPath(shape, LayoutPaint::withOpacity(colours.textSecondary, isDown() ? 0.12 : 0.07));
    }
    if (hasFocus()) {
        LayoutPaint::focusRing(painter, box, kItemRadius, colours.accent);
    }

    const QColor ink = accent_ ? *accent_ : (selected_ ? colours.iconActive : colours.textSecondary);
    const int padH = collapsed_ ? 0 : kItemPadH;
    QRectF iconBox(box.left() + padH, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    if (collapsed_) {
        iconBox.moveCenter(box.center());
    }
    const char32_t glyph = selected_ ? selectedIcon_ : icon_;
    MaterialIcons::paint(painter, iconBox, MaterialIcons::nameFor(glyph), ink);

    if (!collapsed_) {
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(ink);
        const QRectF textBox(iconBox.right() + 12, box.top(), box.right() - kItemPadH - iconBox.right() - 12,
                             box.height());
        const QString text = QFontMetrics(font).elidedText(label(), Qt::ElideRight, int(textBox.width()));
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
    }
    if (badge_ > 0) {
        LayoutPaint::countBadge(painter, QPointF(iconBox.right() + 4 + 6, iconBox.top() - 4), badge_);
    }
}

SidebarCallCard::SidebarCallCard(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("sidebarCallCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void SidebarCallCard::setCallerName(const QString &name) {
    if (name != name_) {
        name_ = name;
        setAccessibleName(QStringLiteral("In Call: ") + name);
        update();
    }
}

void SidebarCallCard::paintEvent(QPaintEvent *) {
    using LayoutPaint::kCallGreen;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(10.5, 0.5, -10.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.fillPath(shape, LayoutPaint::withOpacity(kCallGreen, underMouse() ? 0.22 : 0.15));
    painter.setPen(QPen(LayoutPaint::withOpacity(kCallGreen, 0.4), 1));
    painter.drawPath(shape);
    if (hasFocus()) {
        LayoutPaint::focusRing(painter, card, 12, appColors(this).accent);
    }

    const QRectF inner = card.adjusted(12, 10, -12, -10);
    const QRectF iconBox(inner.left(), inner.center().y() - 10, 20, 20);
    MaterialIcons::paint(painter, iconBox, MaterialIcons::nameFor(0xE126), kCallGreen);
    const qreal textLeft = iconBox.right() + 8;
    const QRectF textBox(textLeft, inner.top(), inner.right() - textLeft, inner.height());

    QFont title = font();
    title.setPixelSize(13);
    title.setWeight(QFont::DemiBold);
    QFont body = font();
    body.setPixelSize(13);
    const qreal lineHeight = textBox.height() / 2;
    painter.setFont(title);
    painter.setPen(kCallGreen);
    painter.drawText(QRectF(textBox.left(), textBox.top(), textBox.width(), lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("In Call"));
    painter.setFont(body);
    painter.setPen(appColors(this).textPrimary);
    nameLine_.draw(painter, QRectF(textBox.left(), textBox.top() + lineHeight, textBox.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, name_);
}

DesktopSidebar::DesktopSidebar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopSidebar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    chats_ = new SidebarItem(kChatsIcon, kChatsSelectedIcon, QStringLiteral("chats"), this);
    chats_->setObjectName(QStringLiteral("sidebarChats"));
    layout->addWidget(chats_);
    call_ = new SidebarItem(kCallIcon, kCallSelectedIcon, QStringLiteral("desktopLayoutActiveCall"), this);
    call_->setObjectName(QStringLiteral("sidebarCall"));
    call_->setAccent(LayoutPaint::kCallGreen);
    call_->hide();
    layout->addWidget(call_);
    layout->addStretch(1);

    auto *divider = new SidebarDivider(this);
    divider->setFixedHeight(1);
    layout->addWidget(divider);
    layout->addSpacing(4);
    settings_ = new SidebarItem(kSettingsIcon, kSettingsSelectedIcon, QStringLiteral("settings"), this);
    settings_->setObjectName(QStringLiteral("sidebarSettings"));
    layout->addWidget(settings_);
    layout->addSpacing(12);
    card_ = new SidebarCallCard(this);
    card_->hide();
    layout->addWidget(card_);

    connect(chats_, &QAbstractButton::clicked, this, [this] { Q_EMIT navigate(0); });
    connect(call_, &QAbstractButton::clicked, this, [this] { Q_EMIT navigate(1); });
    connect(card_, &QAbstractButton::clicked, this, [this] { Q_EMIT navigate(1); });
    connect(settings_, &QAbstractButton::clicked, this, &DesktopSidebar::openSettings);
}

void DesktopSidebar::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    for (SidebarItem *item : {chats_, call_, settings_}) {
        item->setCollapsed(collapsed);
    }
    updateCardVisibility();
}

void DesktopSidebar::setSelection(int selectedIndex, bool isOnSettings) {
    chats_->setSelected(selectedIndex == 0);
    call_->setSelected(selectedIndex == 1);
    settings_->setSelected(isOnSettings);
}

void DesktopSidebar::setUnreadCount(qint64 count) {
    chats_->setBadgeCount(count);
}

void DesktopSidebar::setCall(bool ongoing, bool connected, const std::optional<QString> &callerName) {
    connected_ = ongoing && connected;
    call_->setVisible(ongoing);
    card_->setCallerName(callerName.value_or(t(this, QStringLiteral("caller"))));
    updateCardVisibility();
}

void DesktopSidebar::updateCardVisibility() {
    card_->setVisible(connected_ && !collapsed_);
}
