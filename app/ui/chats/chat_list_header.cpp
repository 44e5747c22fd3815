#include "ui/chats/chat_list_header.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/layout_paint.h"

namespace {

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

}  // namespace

UnreadCountBadge::UnreadCountBadge(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setVisible(false);
}

QString UnreadCountBadge::text() const {
    return count_ > 999 ? QStringLiteral("999+") : QString::number(count_);
}

void UnreadCountBadge::setCount(qint64 count) {
    if (count == count_) {
        return;
    }
    count_ = count;
    setVisible(count > 0);
    updateGeometry();
    update();
}

QSize UnreadCountBadge::sizeHint() const {
    QFont font = this->font();
    font.setPixelSize(11);
    font.setBold(true);
    return {std::max(20, QFontMetrics(font).horizontalAdvance(text()) + 12), 20};
}

void UnreadCountBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorsExtension &colours = appColors(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.accent);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QFont font = this->font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colours.onAccent);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

ChatListHeader::ChatListHeader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatListHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 1);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(0);
    title_ = new QLabel(bar);
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    bindText(title_, QStringLiteral("chats"));
    row->addWidget(title_);
    row->addStretch(1);
    badge_ = new UnreadCountBadge(bar);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    toggle_ = new QToolButton(bar);
    toggle_->setObjectName(QStringLiteral("searchToggle"));
    toggle_->setAutoRaise(true);
    toggle_->setIconSize({20, 20});
    toggle_->setFixedSize(32, 32);
    connect(toggle_, &QToolButton::clicked, this, [this] { searching_ ? closeSearch() : openSearch(); });
    row->addWidget(toggle_);
    column->addWidget(bar);

    column_ = column;  // the search row joins it when search first opens
    connect(&Localizations::instance(), &Localizations::changed, this, &ChatListHeader::restyle);

    restyle();
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &ChatListHeader::restyle);
}

void ChatListHeader::setUnreadCount(qint64 count) {
    badge_->setCount(count);
}

QLineEdit *ChatListHeader::searchField() {
    if (field_ == nullptr) {
        // Built when first wanted: a line edit, its clear button's icon (an image file the
        // style reads) and its style sheet are work the list's first frame does not need.
        fieldRow_ = new QWidget(this);
        auto *fieldLayout = new QHBoxLayout(fieldRow_);
        fieldLayout->setContentsMargins(12, 0, 12, 10);
        field_ = new QLineEdit(fieldRow_);
        field_->setObjectName(QStringLiteral("chatSearchField"));
        field_->setClearButtonEnabled(true);
        field_->setFixedHeight(34);
        fieldLayout->addWidget(field_);
        fieldRow_->setVisible(false);
        column_->addWidget(fieldRow_);
        connect(field_, &QLineEdit::textChanged, this, &ChatListHeader::searchChanged);
        restyle();
    }
    return field_;
}

void ChatListHeader::openSearch() {
    searching_ = true;
    searchField();
    fieldRow_->setVisible(true);
    restyle();
    field_->setFocus(Qt::OtherFocusReason);
}

void ChatListHeader::closeSearch() {
    searching_ = false;
    if (field_ == nullptr) {
        restyle();
        return;
    }
    const bool hadFocus = field_->hasFocus();
    field_->clear();
    field_->clearFocus();
    fieldRow_->setVisible(false);
    restyle();
    if (hadFocus) {
        Q_EMIT focusReleased();
    }
}

void ChatListHeader::keyPressEvent(QKeyEvent *event) {
    // The field leaves Escape to its parents, so it lands here.
    if (searching_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeSearch();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatListHeader::restyle() {
    const AppColorsExtension &colours = appColors(this);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textPrimary)));
    toggle_->setIcon(
        MaterialIcons::icon(searching_ ? QStringLiteral("close") : QStringLiteral("search"), colours.textPrimary, 20));
    toggle_->setToolTip(searching_ ? QStringLiteral("Close search") : QStringLiteral("Search chats"));
    toggle_->setAccessibleName(toggle_->toolTip());
    if (field_ == nullptr) {
        update();
        return;
    }
    field_->setPlaceholderText(::tr(QStringLiteral("searchConversations")));
    if (field_->actions().isEmpty()) {
        field_->addAction(new QAction(field_), QLineEdit::LeadingPosition);
    }
    field_->actions().first()->setIcon(MaterialIcons::icon(QStringLiteral("search"), colours.textMuted, 18));
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 17px;"
                                         " padding: 0 8px; font-size: 14px; }"
                                         "QLineEdit:focus { border: 1.5px solid %3; }")
                              .arg(LayoutPaint::css(withAlpha(colours.surface, 0.65)),
                                   LayoutPaint::css(colours.textPrimary),
                                   LayoutPaint::css(withAlpha(colours.accent, 0.85))));
    update();
}

void ChatListHeader::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
}

void ChatListHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), withAlpha(appColors(this).divider, 0.85));
}
