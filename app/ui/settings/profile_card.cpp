/*
 * Builds the settings screen's profile card in one of two layouts fixed at construction, and
 * paints its rounded, translucent background. The constructor first builds the avatar: a frame, a
 * letter disc for when there is no picture, the photo circle and, in the page form only, the
 * camera button. It then adds the name and e-mail labels and the change button, laid out as a
 * centred column (compact) or as a row with a text column (page). Both buttons emit changePhoto,
 * and both are disabled while data.uploading is set.
 */
#include "ui/settings/profile_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/elided_label.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/profile_photo/profile_photo_circle.h"
#include "ui/settings/rounded_dialog.h"

namespace {

const QColor kGreenAccent(0x69, 0xF0, 0xAE);

// The colour is taken by value, so the caller's colour keeps its alpha.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The first letter on a tinted disc, shown without a usable picture.
class LetterDisc : public QWidget {
public:
    LetterDisc(QString letter, int pixelSize, QWidget *parent) : QWidget(parent), letter_(std::move(letter)) {
        // The font is copied once here, so a later font change on the widget does not reach the
        // letter.
        font_ = font();
        font_.setPixelSize(pixelSize);
        font_.setBold(true);
        setObjectName(QStringLiteral("avatarLetter"));
    }
    QString letter() const { return letter_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTheme &theme = currentTheme(this);
        painter.setPen(Qt::NoPen);
        // The disc fills the whole widget rect at 18% of the primary colour, so it is round only
        // when the widget is square.
        painter.setBrush(withAlpha(theme.colorScheme.primary, 0.18));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(appColors(this).textPrimary);
        painter.setFont(font_);
        WholeEmoji::FittedText().draw(painter, rect(), Qt::AlignCenter, letter_);  // an emoji as one picture
    }

private:
    QString letter_;
    QFont font_;
};

// A ring around the picture and, on the page, the green presence dot on its edge.
class AvatarFrame : public QWidget {
public:
    // buildAvatar passes true for both ring and dot only in the page form.
    AvatarFrame(int side, bool ring, bool dot, QWidget *parent) : QWidget(parent), ring_(ring), dot_(dot) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor onSurface = currentTheme(this).colorScheme.onSurface;
        if (ring_) {
            painter.setPen(QPen(withAlpha(onSurface, 0.6), 2));
            // Insetting by 3 keeps the 2-wide pen inside the frame.
            painter.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
        }
        if (dot_) {
            painter.setPen(QPen(currentTheme(this).colorScheme.surface, 2));
            painter.setBrush(kGreenAccent);
            // A 12-pixel dot 2 in from the top-right corner: on the 96 side it is (82, 2, 12, 12).
            // Its pen in the surface colour separates it from what lies beneath.
            painter.drawEllipse(QRectF(width() - 2 - 12, 2, 12, 12));
        }
    }

private:
    bool ring_;
    bool dot_;
};

QString orDash(const QString &text) {
    // Blank or whitespace-only text shows as "-". Other text is returned untrimmed, because only
    // the test trims.
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

// One line cut with "…", each emoji one picture.
QLabel *elidedLabel(const QString &text, QWidget *parent) {
    auto *label = new ElidedLabel(text, parent);
    label->setToolTip(plainToolTip(text));
    label->setMinimumWidth(40);
    // The Ignored horizontal policy lets the layout make the label narrower than its text so that
    // ElidedLabel cuts it; the 40 minimum keeps a few characters visible.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

ProfileCard::ProfileCard(bool compact, const Data &data, std::function<void()> refreshClient, QWidget *parent)
    : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("profileCard"));
    const AppColorsExtension &colors = appColors(this);
    // buildAvatar sets photo_ and, in the page form, camera_ as it goes.
    QWidget *avatar = buildAvatar(data, std::move(refreshClient));

    auto *name = elidedLabel(orDash(data.name), this);
    name->setObjectName(QStringLiteral("profileName"));
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(compact ? 18 : 20);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textPrimary.name()));
    auto *email = elidedLabel(orDash(data.email), this);
    email->setObjectName(QStringLiteral("profileEmail"));

    change_ = new QPushButton(this);
    change_->setObjectName(QStringLiteral("changePhotoButton"));
    change_->setProperty("variant", compact ? QStringLiteral("text") : QStringLiteral("outlined"));
    change_->setIcon(MaterialIcons::icon(char32_t(0xF29B), currentTheme(this).colorScheme.primary, 18));
    // The compact form uses the longer text key on a text-style button; the page form uses the
    // short key on an outlined button.
    bindText(change_, compact ? QStringLiteral("profileChangePhoto") : QStringLiteral("profileChangePhotoShort"));
    change_->setEnabled(!data.uploading);
    change_->setCursor(Qt::PointingHandCursor);
    connect(change_, &QPushButton::clicked, this, &ProfileCard::changePhoto);

    if (compact) {
        // The compact e-mail is the primary text colour at 75% alpha; HexArgb is needed because
        // name() alone drops the alpha.
        email->setStyleSheet(
            QStringLiteral("color: %1;").arg(withAlpha(colors.textPrimary, 0.75).name(QColor::HexArgb)));
        name->setAlignment(Qt::AlignCenter);
        email->setAlignment(Qt::AlignCenter);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(0);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        column->addSpacing(12);
        column->addWidget(name);
        column->addSpacing(4);
        column->addWidget(email);
        column->addSpacing(12);
        column->addWidget(change_, 0, Qt::AlignHCenter);
        // The compact form ends here and skips the page layout below.
        return;
    }

    email->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout();
    column->setSpacing(0);
    // The stretches above and below centre the name, e-mail and button vertically beside the
    // avatar.
    column->addStretch(1);
    column->addWidget(name);
    column->addSpacing(4);
    auto *emailRow = new QHBoxLayout();
    emailRow->setSpacing(6);
    auto *dot = new QWidget(this);
    dot->setFixedSize(8, 8);
    // An 8-pixel square with a 4-pixel radius draws as a circle.
    dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;").arg(kGreenAccent.name()));
    emailRow->addWidget(dot, 0, Qt::AlignVCenter);
    emailRow->addWidget(email, 1);
    column->addLayout(emailRow);
    column->addSpacing(14);
    column->addWidget(change_, 0, Qt::AlignLeft);
    column->addStretch(1);
    row->addLayout(column, 1);
}

QWidget *ProfileCard::buildAvatar(const Data &data, std::function<void()> refreshClient) {
    // Both forms use a 96 side. Compact: radius 48, so the photo fills the frame. Page: radius 44,
    // which leaves a 4-pixel margin around the 88 photo for the ring and the dot.
    const int radius = compact_ ? 48 : 44;
    const int side = compact_ ? radius * 2 : 96;
    auto *frame = new AvatarFrame(side, !compact_, !compact_, this);
    auto *letter = new LetterDisc(AvatarInitials::firstLetter(data.name), compact_ ? 36 : 32, nullptr);
    photo_ = new ProfilePhotoCircle(radius, data.pictureUrl, letter, currentTheme(this).colorScheme.surface, frame);
    photo_->setRefreshClient(std::move(refreshClient));
    // Centres the photo: (96 - 88) / 2 = 4 in the page form, and 0 in the compact form.
    photo_->move((side - radius * 2) / 2, (side - radius * 2) / 2);
    // Keeps the photo under the frame's other children, such as the camera button.
    photo_->lower();
    if (compact_) {
        return frame;
    }
    // Only the page form has the camera button; in the compact form camera_ stays null.
    camera_ = new QToolButton(frame);
    camera_->setObjectName(QStringLiteral("cameraButton"));
    camera_->setCursor(Qt::PointingHandCursor);
    camera_->setEnabled(!data.uploading);
    camera_->setFixedSize(30, 30);
    camera_->setIconSize(QSize(16, 16));
    const QColor primary = currentTheme(this).colorScheme.primary;
    camera_->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border-radius: 15px; border: none; }"
                                          "QToolButton:disabled { background-color: %2; }")
                               .arg(primary.name(), withAlpha(primary, 0.6).name(QColor::HexArgb)));
    bindToolTip(camera_, QStringLiteral("profileChangePhoto"));
    if (data.uploading) {
        // While uploading, a 16-pixel spinner sits centred in the 30-pixel button, (30 - 16) / 2 =
        // 7, in place of the icon.
        auto *ring = new BusyRing(16, Qt::white, camera_);
        ring->move(7, 7);
    } else {
        camera_->setIcon(MaterialIcons::icon(char32_t(0xF29B), Qt::white, 16));
    }
    // Sits over the picture's bottom-right edge.
    camera_->move(side - 30 + 2 - 4, side - 30 + 2 - 4);
    connect(camera_, &QToolButton::clicked, this, &ProfileCard::changePhoto);
    return frame;
}

void ProfileCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const int radius = compact_ ? 16 : 12;
    // The half-pixel inset puts the 1-pixel border on pixel centres, so the widget's edge does not
    // cut it.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The compact card is 0.4 opaque with radius 16; the page card is 0.55 with radius 12.
    painter.fillPath(shape, withAlpha(currentTheme(this).colorScheme.surfaceContainerHighest(), compact_ ? 0.4 : 0.55));
    painter.setPen(QPen(withAlpha(appColors(this).divider, 0.5), 1));
    painter.drawPath(shape);
}
