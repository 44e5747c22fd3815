/*
 * Builds the conversation header: a row holding a hidden spinner, a focusable title (avatar, name,
 * presence) and three icon buttons, above a 4-pixel indeterminate bar. The nested Avatar paints a
 * themed circle carrying either the loaded picture, clipped to the circle, or a person icon
 * coloured from the name. The constructor connects each button to its signal and ends with
 * applyTheme, which recolours the icons, background, labels and spinner. An event filter makes the
 * title behave like a button, turning a mouse release or Enter, Return or Space into titleClicked.
 */
#include "ui/conversation/conversation_app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/avatar_palette.h"
#include "themes/contrast.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/covering_picture.h"
#include "ui/common/elided_label.h"
#include "ui/loading/desktop_loading_screen.h"
#include "ui/profile_photo/profile_image_cache.h"

// A circle of radius 20: the conversation's picture when it has one that loads, else a
// person icon in the name's colour.
class ConversationAppBar::Avatar : public QWidget {
public:
    // 40 × 40 is the radius-20 circle; the icon's 32-pixel square at (4, 4) leaves a 4-pixel
    // margin.
    explicit Avatar(QWidget *parent) : QWidget(parent) { setFixedSize(40, 40); }
    void setName(const QString &name) {
        // The name only picks the icon colour, so a repaint is enough.
        name_ = name;
        update();
    }
    // The shared picture cache: one fetch per address, a size cap, 2xx answers only.
    void setPictureUrl(const QString &url) { picture_.setUrl(this, url); }
    bool showsPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The circle is drawn first, so the picture or icon lies on primaryContainer.
        const QColor circle = currentTheme(this).colorScheme.primaryContainer;
        painter.setBrush(circle);
        painter.drawEllipse(rect());
        if (!picture_.isNull()) {
            QPainterPath shape;
            shape.addEllipse(QRectF(rect()));
            // Clipped before drawing, so the covering picture is cut to the circle; the icon is
            // then skipped.
            painter.setClipPath(shape);
            paintCoveringPicture(painter, QRectF(rect()), picture_.pixmap(), devicePixelRatioF());
            return;
        }
        // The icon colour is chosen from the name against the circle colour, to the graphics
        // contrast level.
        MaterialIcons::paint(painter, QRectF(4, 4, 32, 32), QStringLiteral("person"),
                             AvatarPalette::onBackground(name_, circle, Contrast::kGraphics));
    }

private:
    QString name_;
    CachedPicture picture_;
};

ConversationAppBar::ConversationAppBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("conversationAppBar"));
    // Needed for a plain QWidget to paint the #conversationAppBar background that applyTheme sets
    // in its stylesheet.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(4);
    outer->addLayout(row);

    title_ = new QWidget(this);
    title_->setObjectName(QStringLiteral("conversationTitle"));
    title_->setCursor(Qt::PointingHandCursor);
    // The profile preview opens from the keyboard too: Tab to the title, then Enter or Space.
    title_->setFocusPolicy(Qt::StrongFocus);
    title_->setAccessibleName(t(this, QStringLiteral("conversationProfile")));
    // Lets eventFilter turn the title's clicks and keys into titleClicked.
    title_->installEventFilter(this);
    auto *titleRow = new QHBoxLayout(title_);
    titleRow->setContentsMargins(4, 4, 4, 4);
    titleRow->setSpacing(8);
    avatar_ = new Avatar(title_);
    titleRow->addWidget(avatar_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // The name and who is active come from outside: one line each, each emoji one picture.
    name_ = new ElidedLabel(title_);
    name_->setObjectName(QStringLiteral("conversationName"));
    name_->setFont(nameFont(name_->font()));
    presence_ = new ElidedLabel(title_);
    presence_->setObjectName(QStringLiteral("conversationPresence"));
    presence_->setFont(presenceFont(presence_->font()));
    texts->addWidget(name_);
    texts->addWidget(presence_);
    // Stretch gives the text column the spare width, so long names elide instead of pushing the
    // buttons out.
    titleRow->addLayout(texts, 1);
    // Takes the title's place while a conversation loads; setLoadingConversation swaps the two.
    spinner_ = new LoadingSpinner(this);
    spinner_->hide();
    row->addWidget(spinner_);
    row->addWidget(title_, 1);

    // Buttons are appended to the row after the title, in creation order: participants, search,
    // close.
    const auto action = [this, row](const QString &objectName, const QString &tooltip) {
        auto *button = new QToolButton(this);
        button->setObjectName(objectName);
        button->setToolTip(tooltip);
        button->setAccessibleName(tooltip);  // the button shows only an icon
        button->setAutoRaise(true);
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->setFixedSize(36, 36);
        row->addWidget(button);
        return button;
    };
    participants_ = action(QStringLiteral("participantsButton"), t(this, QStringLiteral("participants")));
    search_ = action(QStringLiteral("searchButton"), t(this, QStringLiteral("search")));
    close_ = action(QStringLiteral("closeConversationButton"), t(this, QStringLiteral("closeConversation")));
    // Stays hidden until setConversation reports a group.
    participants_->hide();
    connect(close_, &QToolButton::clicked, this, &ConversationAppBar::closeRequested);
    connect(search_, &QToolButton::clicked, this, &ConversationAppBar::searchRequested);
    connect(participants_, &QToolButton::clicked, this, &ConversationAppBar::participantsRequested);

    paging_ = new QProgressBar(this);
    paging_->setObjectName(QStringLiteral("pagingBar"));
    // A 0–0 range makes the bar indeterminate.
    paging_->setRange(0, 0);
    paging_->setTextVisible(false);
    paging_->setFixedHeight(4);
    // The bar's colours are fixed here and are not changed by applyTheme.
    paging_->setStyleSheet(
        QStringLiteral("QProgressBar{border:0;background:transparent;}"
                       "QProgressBar::chunk{background:#448AFF;}"));
    paging_->hide();
    outer->addWidget(paging_);
    // Called last because it touches every widget created above.
    applyTheme();
}

QFont ConversationAppBar::nameFont(QFont base) {
    base.setPixelSize(16);
    base.setWeight(QFont::DemiBold);
    return base;
}

QFont ConversationAppBar::presenceFont(QFont base) {
    base.setPixelSize(12);
    return base;
}

void ConversationAppBar::applyTheme() {
    const AppTheme &theme = currentTheme(this);
    const QColor icon = theme.appBarTitleColor;
    participants_->setIcon(MaterialIcons::icon(QStringLiteral("group"), icon, kIconSize));
    search_->setIcon(MaterialIcons::icon(QStringLiteral("search"), icon, kIconSize));
    close_->setIcon(MaterialIcons::icon(QStringLiteral("close"), icon, kIconSize));
    setStyleSheet(
        QStringLiteral("#conversationAppBar{background:%1;}").arg(theme.appBarBackground.name(QColor::HexArgb)));
    // One palette copy serves both labels: WindowText is set for the name, then overwritten for
    // presence.
    QPalette names = name_->palette();
    names.setColor(QPalette::WindowText, theme.appBarTitleColor);
    name_->setPalette(names);
    names.setColor(QPalette::WindowText, theme.appBarSubtitleColor);
    presence_->setPalette(names);
    spinner_->setColour(theme.colorScheme.primary);
    // Avatar reads the theme only when painting, so it needs a repaint to pick up the change.
    avatar_->update();
}

void ConversationAppBar::setConversation(const QString &name, const QString &presence, bool isGroup) {
    name_->setText(name);
    presence_->setText(presence);
    avatar_->setName(name);
    participants_->setVisible(isGroup);
}

void ConversationAppBar::setPictureUrl(const QString &url) {
    avatar_->setPictureUrl(url);
}

bool ConversationAppBar::showsPicture() const {
    return avatar_->showsPicture();
}

void ConversationAppBar::setLoadingConversation(bool loading) {
    spinner_->setVisible(loading);
    title_->setVisible(!loading);
}

void ConversationAppBar::setLoadingMore(bool loading) {
    paging_->setVisible(loading);
}

bool ConversationAppBar::eventFilter(QObject *watched, QEvent *event) {
    // A mouse release emits the signal without consuming the event, which still goes to the
    // default handling below.
    if (watched == title_ && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT titleClicked();
    }
    if (watched == title_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            Q_EMIT titleClicked();
            // Consumed so the title does nothing else with these keys; other keys pass through.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
