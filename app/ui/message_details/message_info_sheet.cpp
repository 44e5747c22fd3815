/*
 * Builds the message info sheet: a drag handle, a title row with a back button, then a scrolling
 * body. The body holds a preview of the message bubble, a reactions section when there are
 * reactions, a "read by" section, and a "delivered to" section when anyone has only received the
 * message. The read and delivery lists come from MessageReceipts::resolve, computed once when the
 * sheet is built and kept in receipts_; both the preview's tick and the sections read them. Each
 * builder creates a widget parented to the sheet and returns it for the constructor to place.
 * openDialog puts a sheet in a fixed, self-deleting dialog that it accepts on closeRequested.
 */
#include "ui/message_details/message_info_sheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/avatar_palette.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/elided_label.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/message_details/circle_avatar.h"
#include "ui/message_details/message_preview_text.h"

namespace {
// Blue marks read receipts and ticks, green delivery, grey attachments and unsent ticks, teal
// clients, dark blue agents, and orange the reactions header.
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kDarkBlue(0x19, 0x76, 0xD2);
const QColor kOrange(0xFF, 0x98, 0x00);

// A label of plain text; an ElidedLabel for text from outside (a name, a reaction): cut with
// "…", each emoji one picture.
template <typename Label = QLabel>
Label *plainLabel(const QString &text, int pixelSize, const QColor &colour, int weight = 400,
                  QWidget *parent = nullptr) {
    auto *label = new Label(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // A style sheet, not the palette: the application's sheet would override it.
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

QLabel *iconLabel(const QString &name, int size, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    // Uses the parent's device pixel ratio for a sharp icon, or 1.0 when there is no parent.
    label->setPixmap(MaterialIcons::pixmap(name, size, colour, parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// The bubble of the preview: rounded corners with a sharp top right and a soft shadow.
class PreviewBubble : public QWidget {
public:
    PreviewBubble(const QColor &fill, QWidget *parent) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bottom 3 pixels are left out of the body so the shadow copy, drawn 2 pixels lower,
        // still fits inside the widget.
        const QRectF body = QRectF(rect()).adjusted(0, 0, 0, -3);
        // Corners of radius 12, except the top right, which has radius 4.
        const auto shape = [](const QRectF &r) {
            QPainterPath path;
            path.moveTo(r.left() + 12, r.top());
            path.lineTo(r.right() - 4, r.top());
            path.quadTo(r.right(), r.top(), r.right(), r.top() + 4);
            path.lineTo(r.right(), r.bottom() - 12);
            path.quadTo(r.right(), r.bottom(), r.right() - 12, r.bottom());
            path.lineTo(r.left() + 12, r.bottom());
            path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 12);
            path.lineTo(r.left(), r.top() + 12);
            path.quadTo(r.left(), r.top(), r.left() + 12, r.top());
            return path;
        };
        // The shadow (black at alpha 20) is drawn first, so the bubble painted on top leaves only
        // its lower edge visible.
        painter.fillPath(shape(body.translated(0, 2)), QColor(0, 0, 0, 20));
        painter.fillPath(shape(body), fill_);
    }

private:
    QColor fill_;
};
}  // namespace

MessageInfoSheet::MessageInfoSheet(GetChatMessagesItem message, GetChatItem chat, qint64 currentClientId,
                                   QWidget *parent)
    : QWidget(parent),
      message_(std::move(message)),
      chat_(std::move(chat)),
      currentClientId_(currentClientId),
      receipts_(MessageReceipts::resolve(message_, chat_, currentClientId_)) {
    setObjectName(QStringLiteral("messageInfoSheet"));
    // The theme comes from the parent; the builders later read it again through parentWidget(),
    // which is the same widget.
    const AppTheme &theme = currentTheme(parent);
    const QColor onSurface = theme.colorScheme.onSurface;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(theme.appColors().divider.name()));
    column->addSpacing(10);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 4, 16, 4);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("messageInfoBack"));
    back->setAutoRaise(true);
    back->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), onSurface, 22));
    back->setIconSize(QSize(22, 22));
    // Like the close button of the profile, the back arrow only emits closeRequested; openDialog
    // turns that into accepting the dialog.
    connect(back, &QToolButton::clicked, this, &MessageInfoSheet::closeRequested);
    titleRow->addWidget(back);
    titleRow->addWidget(plainLabel(QStringLiteral("Message Info"), 16, onSurface, 600, this), 1);
    column->addLayout(titleRow);
    column->addWidget(divider());

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("messageInfoBody"));
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(buildPreview());
    content->addSpacing(8);
    // The reactions section appears only when at least one reaction exists.
    if (!message_->reactionsMap.isEmpty()) {
        content->addWidget(buildReactions());
    }
    // "Read by" is always shown and, when empty, shows the no-reads hint. "Delivered to" appears
    // only when it has entries and passes an empty hint, so it never shows one.
    content->addWidget(buildReceiptSection(QStringLiteral("readBySection"), t(parent, QStringLiteral("readBy")), kBlue,
                                           receipts_.readers, t(parent, QStringLiteral("messageInfoNoReads"))));
    if (!receipts_.deliveredOnly.isEmpty()) {
        content->addWidget(buildReceiptSection(QStringLiteral("deliveredToSection"),
                                               t(parent, QStringLiteral("deliveredTo")), kGreen,
                                               receipts_.deliveredOnly, QString()));
    }
    content->addSpacing(24);
    content->addStretch(1);
    scroll->setWidget(body);
    // Transparent, so the dialog's surface colour shows behind the scrolling content.
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QWidget#messageInfoBody{background:transparent;}"));
    column->addWidget(scroll, 1);
}

QWidget *MessageInfoSheet::divider() {
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(currentTheme(parentWidget()).appColors().divider.name()));
    return line;
}

QWidget *MessageInfoSheet::buildPreview() {
    // The preview's page and bubble colours are fixed per light or dark theme rather than taken
    // from the colour scheme.
    const bool dark = currentTheme(parentWidget()).isDark();
    auto *page = new QFrame(this);
    page->setObjectName(QStringLiteral("messageInfoPreview"));
    page->setStyleSheet(QStringLiteral("QFrame#messageInfoPreview{background:%1;}")
                            .arg(dark ? QStringLiteral("#0A1929") : QStringLiteral("#F0F0F0")));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(16, 12, 16, 12);
    row->addStretch(1);
    auto *bubble = new PreviewBubble(dark ? QColor(0x1E, 0x6B, 0x4F) : QColor(0xDC, 0xF8, 0xC6), page);
    // 72% of the 420-pixel dialog width: int(302.4) = 302 pixels.
    bubble->setMaximumWidth(int(420 * 0.72));
    const QColor text = dark ? QColor(Qt::white) : QColor(0, 0, 0, 221);
    auto *column = new QVBoxLayout(bubble);
    column->setContentsMargins(12, 8, 12, 11);
    column->setSpacing(0);
    if (!message_->content.isEmpty()) {
        auto *content = new MessagePreviewText(message_->content, 14, text, bubble);
        content->setObjectName(QStringLiteral("previewContent"));
        column->addWidget(content, 0, Qt::AlignRight);
    }
    // A message with no media list counts as having 0 attachments, so the attachment row is
    // skipped.
    const qsizetype attachments = message_->media ? message_->media->size() : 0;
    if (attachments > 0) {
        column->addSpacing(4);
        auto *mediaRow = new QHBoxLayout;
        mediaRow->setSpacing(4);
        mediaRow->addStretch(1);
        mediaRow->addWidget(iconLabel(QStringLiteral("attach_file"), 14, kGrey, bubble));
        QLabel *count = plainLabel(MessageDetailsText::attachmentCount(attachments), 12, kGrey, 400, bubble);
        count->setObjectName(QStringLiteral("previewAttachments"));
        mediaRow->addWidget(count);
        column->addLayout(mediaRow);
    }
    column->addSpacing(4);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    footer->addStretch(1);
    if (message_->isEdited) {
        QLabel *edited = plainLabel(QStringLiteral("edited"), 11, withAlpha(text, 0.6), 400, bubble);
        QFont italic = edited->font();
        italic.setItalic(true);
        edited->setFont(italic);
        footer->addWidget(edited);
    }
    footer->addWidget(
        plainLabel(MessageDetailsText::clockTime(message_->createdAt), 11, withAlpha(text, 0.6), 400, bubble));
    // Tick choice: any reader gives a blue double tick; otherwise any delivered-only entry gives a
    // green double tick; otherwise a grey single tick.
    const bool read = !receipts_.readers.isEmpty();
    const bool delivered = !receipts_.deliveredOnly.isEmpty();
    footer->addWidget(iconLabel(read || delivered ? QStringLiteral("done_all") : QStringLiteral("done"), 13,
                                read ? kBlue : (delivered ? kGreen : kGrey), bubble));
    column->addLayout(footer);
    row->addWidget(bubble);
    return page;
}

// The count follows the title in brackets, for example 3 becomes "(3)".
QWidget *MessageInfoSheet::sectionHeader(const QString &icon, const QColor &colour, const QString &title,
                                         qint64 count) {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 8);
    row->setSpacing(0);
    row->addWidget(iconLabel(icon, 18, colour, header));
    row->addSpacing(8);
    QLabel *titleLabel = plainLabel(title, 13, colour, 600, header);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(titleLabel);
    row->addSpacing(4);
    QLabel *countLabel = plainLabel(u'(' + QString::number(count) + u')', 12,
                                    currentTheme(parentWidget()).colorScheme.onSurface, 400, header);
    countLabel->setObjectName(QStringLiteral("sectionCount"));
    row->addWidget(countLabel);
    row->addStretch(1);
    return header;
}

QWidget *MessageInfoSheet::personTile(const QString &name, const QString &subtitle, const QColor &avatarColour,
                                      int radius, const std::optional<QString> &pictureUrl) {
    const QColor onSurface = currentTheme(parentWidget()).colorScheme.onSurface;
    auto *tile = new QWidget(this);
    tile->setObjectName(QStringLiteral("personTile"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(16);
    // The diameter is twice `radius`: 40 pixels for receipts and 36 for reactors. Letters are 13
    // pixels from radius 20 up and 12 below it.
    auto *avatar = new CircleAvatar(radius * 2, tile);
    avatar->setLetters(AvatarInitials::initials(name), AvatarPalette::solidFill(avatarColour),
                       AvatarPalette::initials(), radius >= 20 ? 13 : 12, 600);
    if (pictureUrl) {
        avatar->setPictureUrl(*pictureUrl);
    }
    // Avatars of 36 and 40 pixels are centred in this fixed 40-pixel column, so the names beside
    // them start at the same x.
    auto *avatarColumn = new QWidget(tile);  // names line up whatever the avatar's size
    avatarColumn->setFixedWidth(40);
    auto *avatarBox = new QHBoxLayout(avatarColumn);
    avatarBox->setContentsMargins(0, 0, 0, 0);
    avatarBox->addWidget(avatar, 0, Qt::AlignCenter);
    avatar->setParent(avatarColumn);
    row->addWidget(avatarColumn);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel *nameLabel = plainLabel<ElidedLabel>(name, 14, onSurface, 400, tile);
    nameLabel->setObjectName(QStringLiteral("personName"));
    texts->addWidget(nameLabel);
    texts->addWidget(plainLabel(subtitle, 12, withAlpha(onSurface, 0.65), 400, tile));
    row->addLayout(texts, 1);
    return tile;
}

// The header's count is always the number of entries passed in. The empty hint is shown only when
// there are no entries and the hint text is not empty.
QWidget *MessageInfoSheet::buildReceiptSection(const QString &objectName, const QString &title, const QColor &colour,
                                               const QList<ParticipantStatus> &entries, const QString &emptyText) {
    auto *section = new QWidget(this);
    section->setObjectName(objectName);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sectionHeader(QStringLiteral("done_all"), colour, title, entries.size()));
    if (entries.isEmpty() && !emptyText.isEmpty()) {
        auto *hint =
            plainLabel(emptyText, 12, withAlpha(currentTheme(parentWidget()).colorScheme.onSurface, 0.5), 400, section);
        hint->setObjectName(QStringLiteral("sectionEmpty"));
        hint->setContentsMargins(16, 4, 16, 4);
        column->addWidget(hint);
    }
    for (const ParticipantStatus &entry : entries) {
        // Only a type of exactly "client" gives a teal "Client" tile; any other type is shown as a
        // dark blue "Agent".
        const bool client = entry.type == u"client";
        column->addWidget(personTile(entry.name, client ? QStringLiteral("Client") : QStringLiteral("Agent"),
                                     client ? kTeal : kDarkBlue, 20, entry.avatarUrl));
    }
    column->addWidget(divider());
    return section;
}

// The header shows MessageDetailsText::reactionTotal. Then, for each emoji in the map's order, a
// row with the emoji and its stored count is followed by one tile per reactor.
QWidget *MessageInfoSheet::buildReactions() {
    const QColor onSurface = currentTheme(parentWidget()).colorScheme.onSurface;
    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("reactionsSection"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(sectionHeader(QStringLiteral("emoji_emotions"), kOrange, QStringLiteral("Reactions"),
                                    MessageDetailsText::reactionTotal(message_)));
    for (auto it = message_->reactionsMap.begin(); it != message_->reactionsMap.end(); ++it) {
        auto *emojiRow = new QHBoxLayout;
        emojiRow->setContentsMargins(16, 8, 16, 4);
        emojiRow->setSpacing(8);
        QLabel *emoji = plainLabel<ElidedLabel>(it.key(), 20, onSurface, 400, section);
        // Lets a short emoji take only its own width while capping longer text at 160 pixels,
        // where the ElidedLabel cuts it.
        emoji->setMaximumWidth(160);  // as wide as it is, up to that
        emojiRow->addWidget(emoji);
        // Shows the reaction's own count field, which is independent of how many reactor tiles
        // follow.
        emojiRow->addWidget(plainLabel(QString::number(it.value().count), 12, onSurface, 600, section));
        emojiRow->addStretch(1);
        column->addLayout(emojiRow);
        for (const MessageReactor &reactor : it.value().reactors) {
            // A reactor with an agent id is an agent; any other reactor is a client. A missing
            // name shows as "Unknown", and reactor tiles never get a picture.
            const bool agent = reactor.agentId.has_value();
            column->addWidget(personTile(reactor.name.value_or(QStringLiteral("Unknown")),
                                         agent ? QStringLiteral("Agent") : QStringLiteral("Client"),
                                         agent ? kDarkBlue : kTeal, 18, std::nullopt));
        }
    }
    column->addWidget(divider());
    return section;
}

QDialog *MessageInfoSheet::openDialog(const GetChatMessagesItem &message, const GetChatItem &chat,
                                      qint64 currentClientId, QWidget *parent) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("messageInfoDialog"));
    dialog->setWindowTitle(QStringLiteral("Message Info"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A fixed 420 × 560; the same 420 is the width the preview bubble's 72% limit is based on.
    dialog->setFixedSize(420, 560);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sheet = new MessageInfoSheet(message, chat, currentClientId, dialog);
    layout->addWidget(sheet);
    connect(sheet, &MessageInfoSheet::closeRequested, dialog, &QDialog::accept);
    const AppTheme &theme = currentTheme(parent);
    dialog->setStyleSheet(
        QStringLiteral("QDialog#messageInfoDialog{background:%1;}").arg(theme.colorScheme.surface.name()));
    // Non-blocking: open() returns at once, and the dialog deletes itself when closed, so the
    // returned pointer is only good until then.
    dialog->open();
    return dialog;
}
