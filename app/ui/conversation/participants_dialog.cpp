/*
 * Shows a dialog listing a chat's participants, one row per entry in the order given, each with a
 * letter avatar, the name and a muted type line. Rows are built by a local helper and embedded
 * into a QListWidget as item widgets, and the item itself carries the accessible text. The header
 * title repeats the window title, which is localized with the participant count, and the close
 * button rejects the dialog.
 */
#include "ui/conversation/participants_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/common/elided_label.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/message_details/circle_avatar.h"

namespace {

// Builds one row whose widgets are owned by the row, and the row is parented to the list passed
// in; the caller sizes the list item from the row's size hint.
QWidget *participantRow(const UserPresenceInfo &participant, const AppColorScheme &scheme, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("participantRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(16);
    auto *avatar = new CircleAvatar(40, row);
    avatar->setObjectName(QStringLiteral("participantAvatar"));
    // The avatar shows the first letter of the username on the theme's primary container colors,
    // 16 px at weight 600, and the same letter is its accessible name.
    avatar->setLetters(AvatarInitials::firstLetter(participant.username), scheme.primaryContainer,
                       scheme.onPrimaryContainer(), 16, 600);
    avatar->setAccessibleName(AvatarInitials::firstLetter(participant.username));
    layout->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ElidedLabel(participant.username, row);  // each emoji one picture
    name->setObjectName(QStringLiteral("participantName"));
    QFont nameFont = name->font();
    nameFont.setPixelSize(16);
    name->setFont(nameFont);
    auto *type = new QLabel(participant.type, row);
    type->setObjectName(QStringLiteral("participantType"));
    // Plain text keeps a type value from being read as rich text markup.
    type->setTextFormat(Qt::PlainText);
    QFont typeFont = type->font();
    typeFont.setPixelSize(14);
    type->setFont(typeFont);
    // Only WindowText is changed, so the type line takes the theme's muted variant color while
    // keeping the rest of the inherited palette.
    QPalette muted = type->palette();
    muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant());
    type->setPalette(muted);
    texts->addWidget(name);
    texts->addWidget(type);
    layout->addLayout(texts, 1);
    return row;
}

}  // namespace

ParticipantsDialog::ParticipantsDialog(const QList<UserPresenceInfo> &participants, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("participantsDialog"));
    // The count substitutes into the localized title, so an empty list still gets a title with
    // zero.
    setWindowTitle(t(this, QStringLiteral("participantsTitle"), {{QStringLiteral("count"), participants.size()}}));
    resize(380, 520);
    const AppColorScheme &scheme = currentTheme(this).colorScheme;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 8, 8);
    // Reads windowTitle(), so setWindowTitle must come first or the label is empty.
    auto *title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("participantsTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("participantsClose"));
    close->setAutoRaise(true);
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), scheme.onSurface, 20));
    close->setToolTip(t(this, QStringLiteral("close")));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    layout->addLayout(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("participantsList"));
    list_->setFrameShape(QFrame::NoFrame);
    // Rows are display only; nothing in the list can be selected.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    for (const UserPresenceInfo &participant : participants) {
        auto *item = new QListWidgetItem(list_);
        // The row widget is drawn over the item, so name and type are also joined here for
        // assistive tools.
        item->setData(Qt::AccessibleTextRole, participant.username + QStringLiteral(", ") + participant.type);
        QWidget *row = participantRow(participant, scheme, list_);
        // Without the row's hint the item keeps a default height and the embedded row would be
        // clipped.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
    }
    layout->addWidget(list_, 1);
}
