/*
 * Builds the conversation profile shown in a dialog. ChatProfilePreviewBody lays out, top to
 * bottom, a close button, a large round avatar, the name and subtitle, detail rows and, for
 * groups, a participant list. It keeps the texts it adds in metaTitles_, participantNames_ and
 * subtitle_ for its accessors. showChatProfilePreview puts a body in a scroll area inside a
 * non-blocking dialog that deletes itself on close, and accepts the dialog when the body asks to
 * close. A tap on the large avatar, once it holds a picture, opens AvatarFullscreenViewer over the
 * window: the picture on black, zoomed by the wheel, closed by any click.
 */
#include "ui/message_details/chat_profile_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "localization/localizations.h"
#include "themes/avatar_palette.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/elided_label.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/message_details/circle_avatar.h"
#include "ui/message_details/message_receipts.h"

namespace {
// Takes the colour by value, so the caller's colour keeps its alpha; `alpha` runs from 0 to 1.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// A label of plain text; an ElidedLabel for text from outside (a name): cut with "…", each
// emoji one picture.
template <typename Label = QLabel>
Label *plainLabel(const QString &text, int pixelSize, const QColor &colour, int weight, QWidget *parent) {
    // `Label` must have a (text, parent) constructor; QLabel and ElidedLabel are the two used
    // here.
    auto *label = new Label(text, parent);
    // Plain text, so a name holding markup is shown as typed rather than rendered.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // A style sheet, not the palette: the application's sheet would override it.
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

// The picture on black, scaled to fit; the wheel zooms up to four times the covering
// scale, a click anywhere closes.
class AvatarFullscreenViewer : public QDialog {
public:
    AvatarFullscreenViewer(const QPixmap &picture, const QString &name, QWidget *parent)
        : QDialog(parent), picture_(picture) {
        setObjectName(QStringLiteral("avatarFullscreenViewer"));
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QWidget(this);
        // A black strip at 89 of 255 alpha (about 35%) behind the close button and the name.
        bar->setStyleSheet(QStringLiteral("background:rgba(0,0,0,89);"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(12, 8, 12, 8);
        auto *close = new QToolButton(bar);
        close->setAutoRaise(true);
        close->setIcon(MaterialIcons::icon(QStringLiteral("close"), Qt::white, 22));
        connect(close, &QToolButton::clicked, this, &QDialog::accept);
        row->addWidget(close);
        row->addWidget(plainLabel<ElidedLabel>(name, 16, Qt::white, 500, bar), 1);
        column->addWidget(bar);
        // The stretch pushes the bar to the top; the rest of the dialog is left to paintEvent's
        // picture.
        column->addStretch(1);
        if (parent) {
            // Takes the size of the whole top-level window; without a parent the dialog keeps its
            // default size.
            resize(parent->window()->size());
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Qt::black);
        if (picture_.isNull()) {
            return;
        }
        // The picture is first fitted inside the dialog, then multiplied by zoom_ and centred.
        // Example: a 400 × 200 picture in an 800 × 600 dialog fits at 800 × 400; at zoom 1.5 it is
        // 1200 × 600, centred, with the sides outside the dialog.
        const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * zoom_;
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(QRectF(rect()).center());
        painter.drawPixmap(target, picture_, QRectF(picture_.rect()));
    }
    void wheelEvent(QWheelEvent *event) override {
        // `contained` fits inside the dialog and `covering` fills it; the largest zoom is four
        // times the zoom at which the picture would cover the dialog.
        const QSizeF contained = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QSizeF covering = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // Same example: covering is 1200 × 600, so maxZoom = 4 × 1200 / 800 = 6. A picture with
        // the dialog's own shape gets 4. A null picture has a contained width of 0 and gets 1,
        // which avoids dividing by zero.
        const qreal maxZoom = contained.width() > 0 ? 4.0 * covering.width() / contained.width() : 1.0;
        // Each wheel step multiplies or divides by 1.15; a vertical delta that is not positive
        // zooms out. The lower bound of 1 keeps the picture at least at its fitted size.
        zoom_ = std::clamp(zoom_ * (event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15), 1.0, maxZoom);
        update();
    }
    // Any click release, anywhere on the dialog, closes it.
    void mouseReleaseEvent(QMouseEvent *) override { accept(); }

private:
    QPixmap picture_;
    qreal zoom_ = 1.0;
};
}  // namespace

// For example, conversation 42 gives "chat-profile-avatar-42", which becomes the large avatar's
// object name.
QString chatProfileHeroTag(qint64 conversationId) {
    return QStringLiteral("chat-profile-avatar-") + QString::number(conversationId);
}

ChatProfilePreviewBody::ChatProfilePreviewBody(GetChatItem chat, QString chatName, QWidget *parent)
    : QWidget(parent), chat_(std::move(chat)), chatName_(std::move(chatName)) {
    setObjectName(QStringLiteral("chatProfilePreview"));
    const AppTheme &theme = currentTheme(parent);
    const QColor onSurface = theme.colorScheme.onSurface;
    const QColor muted = withAlpha(onSurface, 0.6);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 24);
    column->setSpacing(0);

    auto *closeRow = new QHBoxLayout;
    closeRow->setContentsMargins(8, 0, 8, 0);
    closeRow->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("profileClose"));
    close->setAutoRaise(true);
    close->setToolTip(t(parent, QStringLiteral("close")));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), onSurface, 22));
    // The button only emits closeRequested; whoever holds the body decides how to close it.
    connect(close, &QToolButton::clicked, this, &ChatProfilePreviewBody::closeRequested);
    closeRow->addWidget(close);
    column->addLayout(closeRow);

    avatar_ = new CircleAvatar(176, this);  // 160 and room for the shadow
    avatar_->setObjectName(chatProfileHeroTag(chat_->id));
    const AvatarPalette::Tint tint = AvatarPalette::tinted(chatName_, 0.18, theme.dialogBackground);
    avatar_->setLetters(AvatarInitials::firstLetter(chatName_), tint.fill, tint.letters, 56, 700);
    // A darker shadow in dark themes: alpha 89 against 31 out of 255.
    avatar_->setShadow(QColor(0, 0, 0, theme.isDark() ? 89 : 31));
    const std::optional<QString> picture = chat_.profilePictureUrl();
    // An empty address counts as no picture. The pointing cursor is set as soon as an address is
    // given, even if its picture never loads.
    if (picture && !picture->isEmpty()) {
        avatar_->setPictureUrl(*picture);
        avatar_->setCursor(Qt::PointingHandCursor);
    }
    // Only a picture opens full screen; initials are not tappable.
    connect(avatar_, &CircleAvatar::clicked, this, [this] {
        // Checked at click time rather than when the address was set, so an avatar whose picture
        // fails keeps its letters and ignores the click.
        if (avatar_->hasPicture()) {
            openFullscreen();
        }
    });
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *name = plainLabel<ElidedLabel>(chatName_, 22, onSurface, 600, this);
    name->setObjectName(QStringLiteral("profileName"));
    name->setAlignment(Qt::AlignCenter);
    // Long names wrap to at most three lines, then are cut.
    name->setMaximumLines(3);
    name->setContentsMargins(24, 0, 24, 0);
    column->addWidget(name);
    subtitle_ = MessageDetailsText::profileSubtitle(chat_);
    QLabel *subtitle = plainLabel(subtitle_, 14, muted, 400, this);
    subtitle->setObjectName(QStringLiteral("profileSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(18);

    // Captures by reference; it is only called inside this constructor, so column, muted and
    // onSurface are still alive. Each row's title is recorded in metaTitles_, in the order the
    // rows appear.
    const auto metaRow = [&](const QString &icon, const QString &title, const QString &value) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(24, 6, 24, 6);
        row->setSpacing(14);
        auto *glyph = new QLabel(this);
        glyph->setFixedSize(20, 20);
        glyph->setPixmap(MaterialIcons::pixmap(icon, 20, muted, devicePixelRatioF()));
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(plainLabel(title, 14, onSurface, 400, this));
        texts->addWidget(plainLabel(value, 12, muted, 400, this));
        row->addLayout(texts, 1);
        column->addLayout(row);
        metaTitles_.append(title);
    };
    metaRow(QStringLiteral("calendar_today"), QStringLiteral("Conversation started"),
            QLocale().toString(chat_->createdAt.toLocalTime().date(), QLocale::ShortFormat));
    if (chat_->isMuted) {
        metaRow(QStringLiteral("notifications_off"), QStringLiteral("Notifications"), QStringLiteral("Muted"));
    }
    if (chat_->isPinned) {
        metaRow(QStringLiteral("push_pin"), QStringLiteral("Pinned"), QStringLiteral("Stays at the top of your chats"));
    }

    // User participants come first, then client participants; the header's count is the size of
    // the combined list.
    QList<GetChatParticipantInfo> participants = chat_->userParticipantsInfo;
    participants.append(chat_->clientParticipantsInfo);
    // A group with no participants gets no divider, header or list; a conversation that is not a
    // group never shows the section.
    if (chat_->isGroup && !participants.isEmpty()) {
        column->addSpacing(12);
        auto *line = new QFrame(this);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(theme.appColors().divider.name()));
        column->addWidget(line);
        const qsizetype count = participants.size();
        // For example, 1 gives "1 participant" and 3 gives "3 participants".
        QLabel *header = plainLabel(QString::number(count) + u' ' +
                                        (count == 1 ? QStringLiteral("participant") : QStringLiteral("participants")),
                                    14, withAlpha(onSurface, 0.7), 600, this);
        header->setObjectName(QStringLiteral("participantsHeader"));
        header->setContentsMargins(24, 16, 24, 8);
        column->addWidget(header);
        for (const GetChatParticipantInfo &participant : participants) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(24, 4, 24, 4);
            row->setSpacing(16);
            const AvatarPalette::Tint own = AvatarPalette::tinted(participant.name, 0.18, theme.dialogBackground);
            auto *avatar = new CircleAvatar(44, this);
            avatar->setLetters(AvatarInitials::firstLetter(participant.name), own.fill, own.letters, 17, 700);
            // A participant's picture is requested only when a profile picture exists and its file
            // address is not empty; otherwise the letters stay.
            if (participant.profilePicture && !participant.profilePicture->fileUrl.isEmpty()) {
                avatar->setPictureUrl(participant.profilePicture->fileUrl);
            }
            row->addWidget(avatar);
            row->addWidget(plainLabel<ElidedLabel>(participant.name, 14, onSurface, 500, this), 1);
            column->addLayout(row);
            // Names are recorded in the same order as the rows shown.
            participantNames_.append(participant.name);
        }
    }
}

void ChatProfilePreviewBody::openFullscreen() {
    // Parented to the top-level window so the viewer takes the whole window's size; it keeps its
    // own QPixmap of the current picture.
    auto *viewer = new AvatarFullscreenViewer(avatar_->picture(), chatName_, window());
    // open() shows the viewer window-modal and returns at once; the viewer deletes itself when
    // closed.
    viewer->open();
}

QDialog *showChatProfilePreview(QWidget *parent, const GetChatItem &chat, const QString &chatName) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("chatProfileDialog"));
    dialog->setWindowTitle(chatName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget with no horizontal scroll bar makes the body follow the dialog's
    // 420-pixel width and scroll only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new ChatProfilePreviewBody(chat, chatName, scroll);
    scroll->setWidget(body);
    layout->addWidget(scroll);
    QObject::connect(body, &ChatProfilePreviewBody::closeRequested, dialog, &QDialog::accept);
    const AppTheme &theme = currentTheme(parent);
    // The dialog, the scroll area and the body all get the theme's surface colour, so no other
    // background shows through between them.
    dialog->setStyleSheet(QStringLiteral("QDialog#chatProfileDialog,QScrollArea,ChatProfilePreviewBody{background:%1;}")
                              .arg(theme.colorScheme.surface.name()));
    dialog->setFixedWidth(420);
    // The height follows the body's preferred height plus 2, up to 640; a body wanting 900 gets a
    // 640-high dialog that scrolls.
    dialog->resize(420, std::min(body->sizeHint().height() + 2, 640));
    // Returns at once; the returned dialog is deleted when it closes, so callers must not keep the
    // pointer past that.
    dialog->open();
    return dialog;
}
