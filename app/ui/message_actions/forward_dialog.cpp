/*
 * Builds the picker for forwarding one message. candidatesFrom takes the chat state's
 * conversations minus the open one, and the dialog lays them out as ForwardTile rows under a
 * header, a search field and a chip row, with a send area below. All its state lives in query_,
 * selected_ and sending_: setQuery and toggle change it, then refresh works out which tiles show,
 * their marks, the empty text and the send button, while toggle also rebuilds the chips in the
 * order they were chosen. send() runs the given Forward coroutine and accepts the dialog only when
 * it finishes without throwing.
 */
#include "ui/message_actions/forward_dialog.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

#include "blocs/chat/chat_cubit.h"
#include "core/detached.h"
#include "localization/localizations.h"
#include "themes/avatar_palette.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/chats/chat_list_delegate.h"
#include "ui/chats/relative_time.h"
#include "ui/conversation/avatar_initials.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/message_details/circle_avatar.h"

// One conversation in the forward list: avatar, name (bold when chosen), under it "Group"
// for a group and the last message with its time, which tell conversations of one name
// apart, and the selection circle. A click toggles it.
class ForwardTile : public QWidget {
public:
    // Name and subtitle are computed once here, so later filtering, chip names and subtitleOf read
    // these stored strings rather than the chat state; onToggle is called with the conversation's
    // id.
    ForwardTile(const GetChatItem &conversation, std::function<void(qint64)> onToggle, QWidget *parent)
        : QWidget(parent),
          conversation_(conversation),
          name_(ChatCubit::getChatName(conversation)),
          subtitle_(subtitleOf(conversation)),
          onToggle_(std::move(onToggle)) {
        // The id in the object name, e.g. "forwardTile_42", lets each tile be found with
        // findChild.
        setObjectName(QStringLiteral("forwardTile_%1").arg(conversation->id));
        setFixedHeight(64);  // avatar 44 in padding 10
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The avatar's colours are taken from the name and from the dialog background of the
        // parent's theme.
        const AvatarPalette::Tint tint = AvatarPalette::tinted(name_, 0.2, currentTheme(parent).dialogBackground);
        auto *avatar = new CircleAvatar(44, this);
        avatar->setLetters(AvatarInitials::firstLetter(name_), tint.fill, tint.letters, 17, 700);
        avatar->setPictureUrl(conversation.profilePictureUrl().value_or(QString()));
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);  // the whole tile toggles
        avatar->move(16, 10);
    }
    qint64 id() const { return conversation_->id; }
    const QString &name() const { return name_; }
    const QString &subtitle() const { return subtitle_; }

    // Parts are joined with " · ": a group whose last message reads "hi" gives "Group · hi · "
    // followed by the time label, while a one-to-one conversation with no preview and no message
    // gives an empty string, which makes paintEvent centre the name on one line.
    static QString subtitleOf(const GetChatItem &conversation) {
        QStringList parts;
        if (conversation->isGroup) {
            parts << QStringLiteral("Group");
        }
        // simplified() folds line breaks and runs of spaces so a multi-line message fits the
        // single subtitle line; a preview that is only whitespace is dropped.
        if (const QString last = ChatListDelegate::previewText(conversation).simplified(); !last.isEmpty()) {
            parts << last;
        }
        const std::optional<GetChatMessagesItem> &message = conversation->lastMessage;
        // A message with an invalid timestamp adds no time label.
        if (message && (*message)->createdAt.isValid()) {
            parts << RelativeTime::label((*message)->createdAt, QDateTime::currentDateTimeUtc());
        }
        return parts.join(QStringLiteral(" · "));
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }

protected:
    // The toggle happens only if the release is still inside the tile, so pressing and dragging
    // off the tile chooses nothing.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (rect().contains(event->position().toPoint())) {
            onToggle_(conversation_->id);
        }
    }
    void paintEvent(QPaintEvent *) override {
        const AppTheme &theme = currentTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // underMouse gives a hover fill because WA_Hover, set in the constructor, repaints the
        // tile on enter and leave.
        if (underMouse()) {
            QColor hover = theme.colorScheme.onSurface;
            hover.setAlphaF(0.05);
            painter.fillRect(rect(), hover);
        }
        const QRectF avatar(16, 10, 44, 44);  // the avatar widget's place
        const int textLeft = int(avatar.right()) + 14;
        // The right side reserves 16 padding, the 26-pixel circle and a 12 gap: on a 400-pixel
        // tile the text runs from 74 (16+44+14) to 346.
        const int textRight = width() - 16 - 26 - 12;
        QFont nameFont = font();
        nameFont.setPixelSize(15);
        nameFont.setWeight(selected_ ? QFont::DemiBold : QFont::Normal);
        painter.setFont(nameFont);
        painter.setPen(theme.colorScheme.onSurface);
        const bool twoLines = !subtitle_.isEmpty();
        // With a subtitle the name sits in y 12 to 34 and the subtitle in 34 to 52 of the 64-pixel
        // tile; without one the name spans the full height and is centred.
        const QRect nameRect(textLeft, twoLines ? 12 : 0, textRight - textLeft, twoLines ? 22 : height());
        // Both lines from outside: each emoji one picture, whatever script is around it.
        nameLine_.draw(painter, nameRect, Qt::AlignVCenter | Qt::AlignLeft, name_);
        if (twoLines) {
            QFont small = font();
            small.setPixelSize(12);
            painter.setFont(small);
            QColor muted = theme.colorScheme.onSurface;
            muted.setAlphaF(0.5);
            painter.setPen(muted);
            subtitleLine_.draw(painter, QRect(textLeft, 34, nameRect.width(), 18), Qt::AlignVCenter | Qt::AlignLeft,
                               subtitle_);
        }
        // The circle is centred vertically: (64 - 26) / 2 = 19.
        const QRectF circle(width() - 16 - 26, (height() - 26) / 2.0, 26, 26);
        if (selected_) {
            painter.setPen(QPen(theme.colorScheme.primary, 2));
            painter.setBrush(theme.colorScheme.primary);
            // Shrinking by 1 on each side keeps the 2-pixel pen inside the 26-pixel square.
            painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
            MaterialIcons::paint(painter, circle.adjusted(5, 5, -5, -5), QStringLiteral("check"),
                                 theme.colorScheme.onPrimary);
        } else {
            QColor outline = theme.colorScheme.outline();
            outline.setAlphaF(0.5);
            painter.setPen(QPen(outline, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
    }

private:
    GetChatItem conversation_;
    QString name_;
    QString subtitle_;
    WholeEmoji::FittedText nameLine_;
    WholeEmoji::FittedText subtitleLine_;
    std::function<void(qint64)> onToggle_;
    bool selected_ = false;
};

// A chosen conversation above the list: its name and, after it, the mark that takes it out.
// The style draws the chip around them; the name is drawn here, each emoji one picture: the
// style would draw it as plain text. text() keeps the name ("&" doubled, as no shortcut).
class ForwardChip : public QPushButton {
public:
    ForwardChip(const QString &name, QWidget *parent)
        : QPushButton(QString(name).replace(u'&', QStringLiteral("&&")), parent), name_(name) {}

    // As the style sizes it, for the name as it is drawn: measured as plain text, a joined
    // emoji is as wide as its pieces.
    QSize sizeHint() const override {
        // The plain-text width is swapped for the emoji-aware one: if the text measures 60 and the
        // drawn name 48, the hint narrows by 12.
        QSize hint = QPushButton::sizeHint();
        // TextShowMnemonic measures "&&" as a single "&", matching the text the style would show.
        const int asText = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
        hint.rwidth() +=
            qCeil(WholeEmoji::advance(name_, QFontMetricsF(font()), QFontInfo(font()).pixelSize())) - asText;
        return hint;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Only the bevel comes from the style; its label step is skipped so the name is not drawn
        // twice.
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        const QSize mark = iconSize();
        // The mark sits at the right end of the contents, centred vertically.
        const QRect markRect(contents.right() + 1 - mark.width(), contents.center().y() - mark.height() / 2,
                             mark.width(), mark.height());
        icon().paint(&painter, markRect);
        painter.setPen(option.palette.color(QPalette::ButtonText));
        // The name is kept left of the mark, with a 4-pixel gap.
        shown_.draw(painter, contents.adjusted(0, 0, -mark.width() - 4, 0), Qt::AlignLeft | Qt::AlignVCenter, name_);
    }

private:
    QString name_;
    WholeEmoji::FittedText shown_;
};

// Ids the state lists but cannot find are skipped, and the state's order is kept.
QList<GetChatItem> ForwardDialog::candidatesFrom(const ChatState &state) {
    const std::optional<qint64> open = state.selectedId();
    QList<GetChatItem> candidates;
    for (const qint64 id : state.conversations.ids()) {
        if (open && id == *open) {
            continue;  // never back into the conversation the message is in
        }
        if (const GetChatItem *conversation = state.conversations.find(id)) {
            candidates.append(*conversation);
        }
    }
    return candidates;
}

// The widgets are built top to bottom; applyTheme and refresh run last because applyTheme finds
// the icon labels by object name and refresh touches the tiles, empty_ and the send button.
ForwardDialog::ForwardDialog(QList<GetChatItem> candidates, GetChatMessagesItem message, Forward forward,
                             QWidget *parent)
    : QDialog(parent), candidates_(std::move(candidates)), message_(std::move(message)), forward_(std::move(forward)) {
    setObjectName(QStringLiteral("forwardDialog"));
    setWindowTitle(t(parent, QStringLiteral("forwardTo")));
    setFixedSize(480, 580);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("forwardHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 12, 16);
    headerRow->setSpacing(12);
    auto *icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("forwardIcon"));
    icon->setFixedSize(20, 20);
    headerRow->addWidget(icon);
    auto *title = new QLabel(t(parent, QStringLiteral("forwardTo")), header);
    title->setObjectName(QStringLiteral("forwardTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    headerRow->addWidget(title, 1);
    close_ = new QToolButton(header);
    close_->setObjectName(QStringLiteral("forwardClose"));
    close_->setToolTip(t(parent, QStringLiteral("close")));
    close_->setAccessibleName(close_->toolTip());
    close_->setAutoRaise(true);
    close_->setFixedSize(28, 28);
    // Closing rejects, so the dialog ends without a forward.
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(close_);
    column->addWidget(header);
    column->addSpacing(12);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("forwardSearch"));
    search_->setPlaceholderText(t(parent, QStringLiteral("searchConversations")));
    search_->setClearButtonEnabled(true);
    // Each keystroke re-filters through setQuery and refresh.
    connect(search_, &QLineEdit::textChanged, this, &ForwardDialog::setQuery);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    chipsArea_ = new QScrollArea(this);
    chipsArea_->setObjectName(QStringLiteral("forwardChips"));
    chipsArea_->setFrameShape(QFrame::NoFrame);
    chipsArea_->setFixedHeight(44);  // 36 and 8 on top
    chipsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipsArea_->setWidgetResizable(true);
    // Hidden until something is chosen; rebuildChips shows it.
    chipsArea_->hide();
    column->addWidget(chipsArea_);
    column->addSpacing(8);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("forwardDivider"));
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *listArea = new QScrollArea(this);
    listArea->setObjectName(QStringLiteral("forwardList"));
    listArea->setFrameShape(QFrame::NoFrame);
    listArea->setWidgetResizable(true);
    listArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listBody = new QWidget(listArea);
    tilesLayout_ = new QVBoxLayout(listBody);
    tilesLayout_->setContentsMargins(0, 0, 0, 0);
    tilesLayout_->setSpacing(0);
    // A tile is made once for each candidate and filtering only hides it, so choices survive any
    // query and tiles_ keeps the candidates' order.
    for (const GetChatItem &conversation : candidates_) {
        auto *tile = new ForwardTile(
            conversation, [this](qint64 id) { toggle(id); }, listBody);
        tilesLayout_->addWidget(tile);
        tiles_.append(tile);
    }
    empty_ = new QWidget(listBody);
    auto *emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    emptyColumn->setSpacing(12);
    auto *emptyIcon = new QLabel(empty_);
    emptyIcon->setObjectName(QStringLiteral("forwardEmptyIcon"));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    emptyLabel_ = new QLabel(empty_);
    emptyLabel_->setObjectName(QStringLiteral("forwardEmptyText"));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setTextFormat(Qt::PlainText);
    emptyColumn->addWidget(emptyLabel_);
    tilesLayout_->addWidget(empty_);
    // The empty-state widget follows the tiles and the stretch keeps a short list packed at the
    // top.
    tilesLayout_->addStretch(1);
    listArea->setWidget(listBody);
    column->addWidget(listArea, 1);

    sendArea_ = new QWidget(this);
    auto *sendColumn = new QVBoxLayout(sendArea_);
    sendColumn->setContentsMargins(16, 0, 16, 14);
    sendColumn->setSpacing(10);
    auto *sendDivider = new QFrame(sendArea_);
    sendDivider->setObjectName(QStringLiteral("forwardDivider"));
    sendDivider->setFixedHeight(1);
    sendColumn->addWidget(sendDivider);
    send_ = new QPushButton(sendArea_);
    send_->setObjectName(QStringLiteral("forwardSend"));
    send_->setCursor(Qt::PointingHandCursor);
    send_->setMinimumHeight(48);
    // The click does not wait for send; once started, sending_ blocks a second run and refresh
    // disables the button.
    connect(send_, &QPushButton::clicked, this, [this] { Detached::run(send(), QStringLiteral("Forward")); });
    sendColumn->addWidget(send_);
    column->addWidget(sendArea_);

    applyTheme();
    refresh();
}

// Colours come from the parent's theme; in the sheet %3 and %7 each appear twice, and the
// "QPushButton.chip" rule matches the class property rebuildChips sets on each chip.
void ForwardDialog::applyTheme() {
    const AppTheme &theme = currentTheme(parentWidget());
    const QColor primary = theme.colorScheme.primary;
    QColor divider = theme.appColors().divider;
    QColor listDivider = divider;
    divider.setAlphaF(0.6);
    listDivider.setAlphaF(0.4);
    // The field's fill must show on the dialog's own surface colour.
    QColor fill = theme.colorScheme.onSurface;
    // The field's fill is stronger on a dark theme so it stays visible there.
    fill.setAlphaF(theme.isDark() ? 0.08 : 0.05);
    QColor muted = theme.colorScheme.onSurface;
    muted.setAlphaF(0.5);
    QColor faint = theme.colorScheme.onSurface;
    faint.setAlphaF(0.25);
    findChild<QLabel *>(QStringLiteral("forwardIcon"))
        ->setPixmap(MaterialIcons::pixmap(QStringLiteral("forward"), 20, primary, devicePixelRatioF()));
    findChild<QLabel *>(QStringLiteral("forwardEmptyIcon"))
        ->setPixmap(MaterialIcons::pixmap(QStringLiteral("search_off"), 48, faint, devicePixelRatioF()));
    close_->setIcon(MaterialIcons::icon(QStringLiteral("close"), theme.colorScheme.onSurface, 20));
    // Puts a search icon at the start of the field.
    search_->addAction(MaterialIcons::icon(QStringLiteral("search"), muted, 18), QLineEdit::LeadingPosition);
    setStyleSheet(
        QStringLiteral(
            "QDialog#forwardDialog{background:%1;}"
            "QWidget#forwardHeader{border-bottom:1px solid %2;}"
            "QLabel{color:%3;background:transparent;}"
            "QLabel#forwardEmptyText{color:%4;}"
            "QFrame#forwardDivider{background:%5;border:none;}"
            "QScrollArea{background:transparent;}"
            "QScrollArea > QWidget > QWidget{background:transparent;}"
            "QLineEdit#forwardSearch{background:%6;color:%3;border:1.5px solid transparent;border-radius:10px;"
            "padding:8px 10px;font-size:14px;}"
            "QLineEdit#forwardSearch:focus{border:1.5px solid %7;}"
            "QPushButton#forwardSend{background:%7;color:%8;border:none;border-radius:12px;font-weight:600;"
            "font-size:14px;padding:14px;}"
            "QPushButton#forwardSend:disabled{background:%9;}"
            "QPushButton.chip{background:%6;color:%3;border:1px solid %5;border-radius:14px;padding:4px 10px;"
            "font-size:12px;}")
            .arg(theme.colorScheme.surface.name(), divider.name(QColor::HexArgb), theme.colorScheme.onSurface.name(),
                 muted.name(QColor::HexArgb), listDivider.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                 primary.name(), QStringLiteral("#FFFFFF"), primary.darker(130).name()));
    send_->setIcon(MaterialIcons::icon(QStringLiteral("forward"), Qt::white, 18));
}

// Trimming makes "  ann " search as "ann".
void ForwardDialog::setQuery(const QString &text) {
    query_ = text.trimmed();
    refresh();
}

// Choices are frozen while a forward runs. Appending keeps the order of choosing, which the chips
// follow.
void ForwardDialog::toggle(qint64 conversationId) {
    if (sending_) {
        return;
    }
    if (selected_.contains(conversationId)) {
        selected_.removeAll(conversationId);
    } else {
        selected_.append(conversationId);
    }
    rebuildChips();
    refresh();
}

// A case-insensitive substring match on names only: "an" matches both "Anna" and "Dan". An empty
// query shows every tile.
QList<qint64> ForwardDialog::filteredIds() const {
    QList<qint64> ids;
    const QString needle = query_.toLower();
    for (const ForwardTile *tile : tiles_) {
        if (needle.isEmpty() || tile->name().toLower().contains(needle)) {
            ids.append(tile->id());
        }
    }
    return ids;
}

// An id with no tile gives an empty string.
QString ForwardDialog::subtitleOf(qint64 conversationId) const {
    for (const ForwardTile *tile : tiles_) {
        if (tile->id() == conversationId) {
            return tile->subtitle();
        }
    }
    return QString();
}

// Empty whenever the empty-state widget is hidden, i.e. some tile is shown.
QString ForwardDialog::emptyText() const {
    return empty_->isHidden() ? QString() : emptyLabel_->text();
}

// Re-derives the whole view from query_, selected_ and sending_, so it can be called after any
// change.
void ForwardDialog::refresh() {
    const QList<qint64> shown = filteredIds();
    for (ForwardTile *tile : tiles_) {
        tile->setVisible(shown.contains(tile->id()));
        tile->setSelected(selected_.contains(tile->id()));
    }
    empty_->setVisible(shown.isEmpty());
    // With no query, an empty list means there is nothing to forward to; with a query, that
    // nothing matched.
    emptyLabel_->setText(t(parentWidget(), query_.isEmpty() ? QStringLiteral("noConversationsAvailable")
                                                            : QStringLiteral("noSearchResults")));
    // The send area shows only with a choice, and its label carries the count, e.g. "Forward  ·
    // 3".
    sendArea_->setVisible(!selected_.isEmpty());
    send_->setEnabled(!sending_);
    send_->setText(t(parentWidget(), QStringLiteral("forward")) + QStringLiteral("  ·  ") +
                   QString::number(selected_.size()));
}

void ForwardDialog::rebuildChips() {
    // takeWidget hands the old chip row back, and deleting it removes every old chip before a new
    // row is built.
    delete chipsArea_->takeWidget();
    if (selected_.isEmpty()) {
        chipsArea_->hide();
        return;
    }
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(6);
    const QColor onSurface = currentTheme(parentWidget()).colorScheme.onSurface;
    for (const qint64 id : selected_) {
        QString name;
        for (const ForwardTile *tile : tiles_) {
            if (tile->id() == id) {
                name = tile->name();
            }
        }
        auto *chip = new ForwardChip(name, row);
        // This property is what the "QPushButton.chip" style rule matches.
        chip->setProperty("class", QStringLiteral("chip"));
        chip->setObjectName(QStringLiteral("forwardChip_%1").arg(id));
        chip->setIcon(MaterialIcons::icon(QStringLiteral("close"), onSurface, 14));
        chip->setIconSize(QSize(14, 14));
        chip->setCursor(Qt::PointingHandCursor);
        // The chip's id is always among the chosen ones, so clicking it removes that conversation.
        connect(chip, &QPushButton::clicked, this, [this, id] { toggle(id); });
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    chipsArea_->setWidget(row);
    chipsArea_->show();
}

// Returns early when the message has no numeric id, nothing is chosen, a forward is running or no
// Forward was given.
QCoro::Task<void> ForwardDialog::send() {
    const std::optional<qint64> id = message_->id.number();
    if (!id || selected_.isEmpty() || sending_ || !forward_) {
        co_return;  // a message without a server id cannot be named to the backend
    }
    // The dialog may be destroyed while the forward is awaited; the QPointer is checked before any
    // member is touched again.
    QPointer<ForwardDialog> self(this);
    // The targets are copied before awaiting, so the emitted count is the number actually sent.
    const QList<qint64> targets = selected_;
    sending_ = true;
    // Disables the send button for the duration of the forward.
    refresh();
    bool failed = false;
    try {
        co_await forward_(*id, targets);
    } catch (...) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    sending_ = false;
    if (failed) {
        refresh();  // stays open; the user may try again
        co_return;
    }
    // accept() comes before the signal, so listeners see a dialog that is already closed.
    accept();
    Q_EMIT forwarded(int(targets.size()));
}
