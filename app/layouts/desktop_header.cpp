/*
 * Builds the 56-pixel header row of the signed-in area and the two small widgets it hosts.
 * DesktopHeader lays out the sidebar toggle, the logo, a stretch, the unread indicator and a
 * client area with the settings button and the avatar. The client area stays hidden until
 * setClient receives a name. Clicks become the toggleSidebar and openSettings signals, and the
 * settings button and the avatar both emit openSettings. restyle sets icons and tooltips from
 * collapsed_ and the theme, and runs again on theme and language changes.
 */
#include "layouts/desktop_header.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/app_logo.h"
#include "ui/common/covering_picture.h"
#include "ui/common/layout_paint.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/profile_photo/profile_image_cache.h"

namespace {

constexpr char32_t kExpandIcon = 0xE3DC;
constexpr char32_t kCollapseIcon = 0xE3DE;
constexpr char32_t kSettingsIcon = 0xF36E;
constexpr char32_t kChatsIcon = 0xE155;

// Shared setup for the header's 36x36 auto-raised tool buttons with 22-pixel icons.
QToolButton *headerButton(QWidget *parent, const QString &name) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

UserAvatarButton::UserAvatarButton(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("userAvatar"));
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    ::retranslate(this, [this] { setClient(name_, pictureUrl_); });
}

QString UserAvatarButton::initial() const {
    return AvatarInitials::firstLetter(name_);  // a whole character: an emoji, not half of one
}

void UserAvatarButton::setClient(const QString &name, const QString &pictureUrl) {
    name_ = name;
    // An empty name falls back to the localized settings label for both the tooltip and the
    // accessible name, so the button always has a name.
    setToolTip(plainToolTip(name.isEmpty() ? t(this, QStringLiteral("settings")) : name));
    setAccessibleName(name.isEmpty() ? t(this, QStringLiteral("settings")) : name);
    // The picture is reset and reloaded only when the URL changes, so the retranslate call with
    // the same values keeps the loaded pixmap. An empty new URL leaves picture_ null, and the
    // initial is drawn instead.
    if (pictureUrl != pictureUrl_) {
        pictureUrl_ = pictureUrl;
        picture_ = QPixmap();
        if (!pictureUrl.isEmpty()) {
            loadPicture(pictureUrl);
        }
    }
    update();
}

void UserAvatarButton::loadPicture(const QString &url) {
    // The shared picture cache: http(s) only, no credentials, a size cap; it forgets the
    // old picture when the client changes theirs.
    ProfileImageCache::instance().load(url, this, [this, url](const QPixmap &picture) {
        // The answer may arrive after a newer setClient. Comparing the captured URL with
        // pictureUrl_ drops stale pictures, and a null pixmap keeps the initial.
        if (url == pictureUrl_ && !picture.isNull()) {
            picture_ = picture;
            update();
        }
    });
}

void UserAvatarButton::paintEvent(QPaintEvent *) {
    const AppColorsExtension &colours = appColors(this);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Inset by half a pixel so the antialiased edge of the circle stays inside the 32x32 widget.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addEllipse(circle);
    if (!picture_.isNull()) {
        painter.setClipPath(shape);
        // The picture covers the whole square, clipped to the circle. Clipping is then turned off
        // so the hover ring below is not cut.
        paintCoveringPicture(painter, QRectF(rect()), picture_, devicePixelRatioF());
        painter.setClipping(false);
    } else {
        painter.fillPath(shape, colours.accent);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(colours.onAccent);
        WholeEmoji::FittedText().draw(painter, rect(), Qt::AlignCenter, initial());  // an emoji as one picture
    }
    // Focus draws a stronger ring (0.9 opacity) than hover (0.5). The ring is inset one more pixel
    // so its 2-pixel pen stays inside.
    if (underMouse() || hasFocus()) {
        painter.setPen(QPen(LayoutPaint::withOpacity(colours.accent, hasFocus() ? 0.9 : 0.5), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

UnreadIndicator::UnreadIndicator(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("headerUnread"));
    setFixedSize(36, 36);
    // Starts hidden; setCount shows it only for counts above zero.
    hide();
}

void UnreadIndicator::setCount(qint64 count) {
    count_ = count;
    // Zero and negative counts hide the indicator and clear its tooltip.
    setVisible(count > 0);
    setToolTip(count > 0 ? plainToolTip(QString::number(count)) : QString());
    update();
}

void UnreadIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(7, 8, 22, 22);
    MaterialIcons::paint(painter, icon, MaterialIcons::nameFor(kChatsIcon), appColors(this).textPrimary);
    // The badge is placed from the point one pixel in from the top-right corner.
    LayoutPaint::countBadge(painter, QPointF(width() - 1, 1), count_);
}

DesktopHeader::DesktopHeader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopHeader"));
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);

    toggle_ = headerButton(this, QStringLiteral("sidebarToggle"));
    connect(toggle_, &QToolButton::clicked, this, &DesktopHeader::toggleSidebar);
    row->addWidget(toggle_);
    row->addSpacing(8);
    row->addWidget(new AppLogo(100, 28, false, nullptr, this));
    row->addStretch(1);

    unread_ = new UnreadIndicator(this);
    row->addWidget(unread_);
    row->addSpacing(8);

    clientArea_ = new QWidget(this);
    auto *client = new QHBoxLayout(clientArea_);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    settings_ = headerButton(clientArea_, QStringLiteral("headerSettings"));
    connect(settings_, &QToolButton::clicked, this, &DesktopHeader::openSettings);
    client->addWidget(settings_);
    client->addSpacing(4);
    avatar_ = new UserAvatarButton(clientArea_);
    connect(avatar_, &QAbstractButton::clicked, this, &DesktopHeader::openSettings);
    client->addWidget(avatar_);
    client->addSpacing(4);
    // Hidden until setClient gets a name, so no settings button or avatar shows while no client is
    // signed in.
    clientArea_->hide();
    row->addWidget(clientArea_);

    bindToolTip(settings_, QStringLiteral("settings"));
    restyle();
    ::retranslate(this, [this] { restyle(); });
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &DesktopHeader::restyle);
}

void DesktopHeader::restyle() {
    const AppColorsExtension &colours = appColors(this);
    // While collapsed the toggle shows the expand icon, otherwise the collapse icon. Its tooltip
    // and accessible name switch keys the same way.
    toggle_->setIcon(MaterialIcons::icon(collapsed_ ? kExpandIcon : kCollapseIcon, colours.textPrimary, 22));
    const QString tip =
        collapsed_ ? QStringLiteral("desktopLayoutExpandSidebar") : QStringLiteral("desktopLayoutCollapseSidebar");
    toggle_->setToolTip(plainToolTip(t(this, tip)));
    toggle_->setAccessibleName(t(this, tip));
    settings_->setIcon(MaterialIcons::icon(kSettingsIcon, colours.textPrimary, 22));
    update();
}

void DesktopHeader::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    restyle();
}

void DesktopHeader::setUnreadCount(qint64 count) {
    unread_->setCount(count);
}

void DesktopHeader::setClient(const std::optional<QString> &name, const QString &pictureUrl) {
    // Without a name only the area's visibility changes; the avatar keeps its last client.
    clientArea_->setVisible(name.has_value());
    if (name) {
        avatar_->setClient(*name, pictureUrl);
    }
}

void DesktopHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), appColors(this).pageBackground);
}
