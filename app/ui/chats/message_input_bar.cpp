/*
 * Builds the chat composer: optional edit and reply strips above a row made of the attach button,
 * a rounded pill holding the emoji toggle and the ComposerTextField, an optional voice-note
 * control and the send button, with the emoji picker added below on its first opening. Keys
 * reaching the field pass first through eventFilter, which puts in any text still pending, then
 * turns Enter, Shift+Enter, Escape and the paste shortcut into sending, a new line, cancelling and
 * handleDesktopPaste. onTextChanged feeds the typing controller, the send and voice-note swap and
 * the field's height. editing_, recording_, hasText_ and emojiOpen_ together decide which buttons
 * show, and restyle reads the theme colours and translations again for every part.
 */
#include "ui/chats/message_input_bar.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "blocs/chat/typing_session_controller.h"
#include "data/preferences/preferences_store.h"
#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/chats/composer_text_field.h"
#include "ui/chats/one_line_snippet.h"
#include "ui/common/elided_label.h"
#include "ui/common/layout_paint.h"
#include "ui/emoji/emoji_catalog.h"
#include "ui/emoji/emoji_picker.h"
#include "ui/emoji/emoji_recents.h"

namespace {

// The most lines updateFieldHeight lets the field grow to.
constexpr int kMaxLines = 6;

// A 48-pixel square auto-raised button; callers may resize it, as the strips' close buttons do
// (28).
QToolButton *iconButton(QWidget *parent, const QString &objectName) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setIconSize({22, 22});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The rounded pill holding the emoji toggle and the field, with a soft shadow below.
class InputPill : public QWidget {
public:
    using QWidget::QWidget;
    void setColors(const QColor &fill, const QColor &shadow) {
        fill_ = fill;
        shadow_ = shadow;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves 4 pixels below for the shadow. The radius is capped at half the height,
        // so a short pill has fully round ends: 56 tall gives a box of 51 and a radius of 25.5.
        const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
        const qreal radius = std::min<qreal>(28, box.height() / 2);
        painter.setPen(Qt::NoPen);
        // Three layers, each a third of the shadow's alpha, spread 0.6 pixels further apart per
        // step; where all three overlap they reach about the full alpha.
        for (int i = 3; i > 0; --i) {  // a blur of about 6, one pixel down
            QColor layer = shadow_;
            layer.setAlphaF(shadow_.alphaF() / 3);
            painter.setBrush(layer);
            painter.drawRoundedRect(box.adjusted(-i * 0.6, -i * 0.6 + 1, i * 0.6, i * 0.6 + 1), radius + i, radius + i);
        }
        painter.setBrush(fill_);
        painter.drawRoundedRect(box, radius, radius);
    }

private:
    QColor fill_;
    QColor shadow_;
};

// A coroutine of its own, so the callback lives in its frame, not in a lambda's captures.
QCoro::Task<void> forwardTyping(std::function<QCoro::Task<void>(bool)> onTyping, bool isTyping) {
    // Without an onTyping callback the task finishes at once.
    if (onTyping) {
        co_await onTyping(isTyping);
    }
}

}  // namespace

MessageInputBar::MessageInputBar(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("messageInputBar"));
    // Copied out, so the controller's lambda holds the callback itself rather than a pointer to
    // this bar.
    auto onTyping = callbacks_.onTyping;
    typing_ = std::make_unique<TypingSessionController>(
        [onTyping](bool isTyping) { return forwardTyping(onTyping, isTyping); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Editing and replying may go together: an edit does not end a reply.
    editStrip_ =
        makeStrip(QStringLiteral("editStrip"), QStringLiteral("cancelEditButton"), editTitle_, editSnippet_, [this] {
            // The callbacks are read when the button is clicked, so an empty one does nothing.
            if (callbacks_.onCancelEdit) {
                callbacks_.onCancelEdit();
            }
        });
    column->addWidget(editStrip_);
    replyStrip_ = makeStrip(QStringLiteral("replyStrip"), QStringLiteral("cancelReplyButton"), replySender_,
                            replySnippet_, [this] {
                                if (callbacks_.onCancelReply) {
                                    callbacks_.onCancelReply();
                                }
                            });
    replyIcon_ = new QLabel(replyStrip_);
    replyIcon_->setObjectName(QStringLiteral("replyIcon"));
    replyIcon_->setFixedSize(20, 20);
    // makeStrip gives each strip a horizontal layout; the icon goes in first, left of the sender
    // and snippet.
    if (auto *stripRow = qobject_cast<QHBoxLayout *>(replyStrip_->layout())) {
        stripRow->setSpacing(8);
        stripRow->insertWidget(0, replyIcon_, 0, Qt::AlignVCenter);
    }
    column->addWidget(replyStrip_);

    row_ = new QHBoxLayout;
    row_->setSpacing(8);
    attach_ = iconButton(this, QStringLiteral("attachButton"));
    connect(attach_, &QToolButton::clicked, this, [this] {
        if (callbacks_.onAttach) {
            callbacks_.onAttach();
        }
    });
    row_->addWidget(attach_, 0, Qt::AlignBottom);

    auto *pill = new InputPill(this);
    // Kept as a plain QWidget; restyle casts it back to InputPill to set its colours.
    pill_ = pill;
    pill_->setObjectName(QStringLiteral("inputPill"));
    pill_->setMinimumHeight(56);
    auto *pillRow = new QHBoxLayout(pill_);
    pillRow->setContentsMargins(6, 1, 10, 4);
    pillRow->setSpacing(0);
    emojiToggle_ = iconButton(pill_, QStringLiteral("emojiButton"));
    connect(emojiToggle_, &QToolButton::clicked, this, &MessageInputBar::toggleEmojiPanel);
    pillRow->addWidget(emojiToggle_, 0, Qt::AlignBottom);
    field_ = new ComposerTextField(
        [this](const QList<PickedFile> &files) {
            // Files dropped on the field or pasted from its menu go out through the same callback
            // as files from the paste shortcut.
            if (callbacks_.onPasteFiles) {
                callbacks_.onPasteFiles(files);
            }
        },
        pill_);
    field_->setObjectName(QStringLiteral("message-input-field"));
    field_->setTabChangesFocus(true);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field_->setFrameShape(QFrame::NoFrame);
    QFont font = field_->font();
    font.setPixelSize(15);
    field_->setFont(font);
    // The filter sees the field's keys before the field does, so Enter and the paste shortcut
    // never reach it.
    field_->installEventFilter(this);
    setFocusProxy(field_);  // whoever focuses the composer means its field
    pillRow->addWidget(field_, 1, Qt::AlignVCenter);
    row_->addWidget(pill_, 1);

    send_ = new QToolButton(this);
    send_->setObjectName(QStringLiteral("sendButton"));
    send_->setFixedSize(48, 48);
    send_->setIconSize({24, 24});
    send_->setCursor(Qt::PointingHandCursor);
    connect(send_, &QToolButton::clicked, this, &MessageInputBar::handleSend);
    row_->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(row_);

    connect(field_, &QPlainTextEdit::textChanged, this, &MessageInputBar::onTextChanged);
    // Paragraphs set or pasted are laid out when first shown, and only then is their number
    // of lines known: the height follows, on the next turn (not inside the field's paint).
    connect(field_, &ComposerTextField::lineCountChanged, this, &MessageInputBar::updateFieldHeight,
            Qt::QueuedConnection);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &MessageInputBar::restyle);
    connect(&Localizations::instance(), &Localizations::changed, this, &MessageInputBar::restyle);
    // restyle also calls updateButtons, so the buttons' icons and visibility are set before the
    // first show.
    restyle();
    updateFieldHeight();
}

MessageInputBar::~MessageInputBar() {
    // The typing controller is disposed before the members it could call back into are destroyed.
    typing_->dispose();
}

// `title` and `snippet` are filled through their references, so the caller's member pointers point
// at the new labels. The strip starts hidden.
QWidget *MessageInputBar::makeStrip(const QString &objectName, const QString &closeName, QLabel *&title,
                                    QLabel *&snippet, std::function<void()> onClose) {
    auto *strip = new QWidget(this);
    strip->setObjectName(objectName);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(16, 8, 8, 8);
    auto *stripText = new QVBoxLayout;
    stripText->setSpacing(2);
    title = new ElidedLabel(strip);  // names the sender replied to: each emoji one picture
    snippet = new ElidedLabel(strip);
    snippet->setObjectName(QStringLiteral("snippet"));
    snippet->setTextFormat(Qt::PlainText);
    snippet->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long text never widens the bar
    stripText->addWidget(title);
    stripText->addWidget(snippet);
    stripRow->addLayout(stripText, 1);
    auto *close = iconButton(strip, closeName);
    close->setFixedSize(28, 28);
    close->setIconSize({16, 16});
    stripRow->addWidget(close);
    // onClose is moved into the lambda, which keeps it for as long as the connection lasts.
    connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    strip->hide();
    return strip;
}

QPlainTextEdit *MessageInputBar::field() const {
    return field_;
}

QString MessageInputBar::text() const {
    return field_->text();
}

void MessageInputBar::setText(const QString &text) {
    // Settled first, so the new text is laid out once, at the field's final width.
    settleFieldWidth();
    field_->replaceText(text);
}

void MessageInputBar::settleFieldWidth() {
    // A button shown or hidden just before (the attach button as an edit starts) changes the
    // field's width when the layout next runs, which lays the whole text out again: run it now.
    layout()->activate();
}

void MessageInputBar::clear() {
    field_->clearText();
}

void MessageInputBar::setEditing(bool editing, const QString &original) {
    editing_ = editing;
    // The attach button shows only when neither editing nor recording.
    attach_->setVisible(!editing && !recording_);
    editStrip_->setVisible(editing);
    // One line: the strip names the message, the field holds the whole text.
    editSnippet_->setText(editing ? OneLineSnippet::of(original) : QString());
    updateButtons();
    update();
}

bool MessageInputBar::hasEditStrip() const {
    return !editStrip_->isHidden();
}

void MessageInputBar::setHintKey(const QString &key) {
    if (key == hintKey_) {
        return;
    }
    hintKey_ = key;
    // The key is kept so that restyle translates it again after a language change.
    field_->setPlaceholderText(::tr(hintKey_));
}

void MessageInputBar::setReplyPreview(std::optional<MessageInputBarReplyPreviewData> preview) {
    // With no preview the strip hides but keeps its old texts and colours; these are refreshed
    // only when a preview is given.
    replyPreview_ = preview;
    replyStrip_->setVisible(preview.has_value());
    if (preview) {
        replyAccent_ = preview->accentColor;
        replyIconName_ = preview->icon;
        // An empty icon name hides the icon and keeps its old picture.
        replyIcon_->setVisible(!replyIconName_.isEmpty());
        replySender_->setText(preview->senderLabel);
        replySnippet_->setText(OneLineSnippet::of(preview->snippet));
        restyle();
    }
}

bool MessageInputBar::hasReplyPreview() const {
    return !replyStrip_->isHidden();
}

bool MessageInputBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        field_->finishInserting();  // every key here acts on the whole text
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                // Shift+Enter puts a line break at the caret; both branches consume the key.
                field_->textCursor().insertText(QStringLiteral("\n"));
            } else {
                handleSend();
            }
            return true;  // consumed, also when nothing was sent
        }
        // Escape with no modifiers cancels the edit first, otherwise the reply; with neither, the
        // key goes on to the field.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            std::function<void()> cancel;
            if (editing_) {
                cancel = callbacks_.onCancelEdit;
            } else if (hasReplyPreview()) {
                cancel = callbacks_.onCancelReply;
            }
            if (cancel) {
                cancel();
                return true;
            }
        }
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        // Either Control or Meta counts as the command key, while Shift or Alt sends the keys to
        // the field instead. Auto-repeated presses also go on to the field's own handling.
        const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
        const bool other = modifiers & (Qt::ShiftModifier | Qt::AltModifier);
        if (key->key() == Qt::Key_V && command && !other && !key->isAutoRepeat()) {
            handleDesktopPaste();
            return true;
        }
    }
    // Focus coming back to the field closes the panel; the key-press branch above has already
    // passed by this point.
    if (watched == field_ && event->type() == QEvent::FocusIn && emojiOpen_) {
        setEmojiPanelOpen(false);  // typing again closes the panel
    }
    return QWidget::eventFilter(watched, event);
}

void MessageInputBar::handleDesktopPaste() {
    // Files take precedence: when the clipboard holds any, its text is not inserted.
    const ClipboardPasteResult result = ClipboardFiles::readPaste();
    if (!result.files.isEmpty()) {
        if (callbacks_.onPasteFiles) {
            callbacks_.onPasteFiles(result.files);
        }
        return;  // the clipboard's text goes with its files
    }
    if (result.text && !result.text->isEmpty()) {
        insertTextAtCursor(*result.text);
    }
}

void MessageInputBar::insertTextAtCursor(const QString &text) {
    // The width is settled first, so that the pasted text is laid out once.
    settleFieldWidth();
    field_->insertText(text);
    field_->ensureCursorVisible();
}

void MessageInputBar::setVoiceNoteButton(QWidget *button) {
    if (voiceNote_ == button) {
        return;
    }
    // The previous control is deleted even when it is replaced by nothing; the new one is
    // re-parented and placed just left of the send button.
    delete voiceNote_;
    voiceNote_ = button;
    if (voiceNote_) {
        voiceNote_->setParent(this);
        row_->insertWidget(row_->indexOf(send_), voiceNote_, 0, Qt::AlignBottom);
    }
    updateButtons();
}

void MessageInputBar::setRecording(bool recording) {
    if (recording_ == recording) {
        return;
    }
    recording_ = recording;
    // Recording closes the emoji panel and ends the typing session.
    if (recording_) {
        setEmojiPanelOpen(false);
        typing_->stop();
    }
    pill_->setVisible(!recording_);
    attach_->setVisible(!recording_ && !editing_);
    if (voiceNote_) {
        // While recording, the voice-note control stretches over the row the hidden pill and
        // attach button leave.
        row_->setStretchFactor(voiceNote_, recording_ ? 1 : 0);
    }
    updateButtons();
}

void MessageInputBar::setEmojiRecents(std::shared_ptr<EmojiRecents> recents) {
    recents_ = std::move(recents);
}

void MessageInputBar::toggleEmojiPanel() {
    setEmojiPanelOpen(!emojiOpen_);
    if (emojiOpen_) {
        // The keys go to the panel, and what it leaves (Enter) comes on to the composer.
        emojiPicker_->setFocus(Qt::OtherFocusReason);
    } else {
        field_->setFocus();
    }
}

void MessageInputBar::keyPressEvent(QKeyEvent *event) {
    // Enter from the open emoji panel sends, as Enter in the field does; the panel's
    // search field keeps its own Enter. Escape closes the panel.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift+Enter and Enter in the panel's search field are left to their own handling.
    if (enter && emojiOpen_ && !(event->modifiers() & Qt::ShiftModifier) && !emojiPicker_->searchField()->hasFocus()) {
        handleSend();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && emojiOpen_) {
        toggleEmojiPanel();  // closes it; the field takes the focus back
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MessageInputBar::setEmojiPanelOpen(bool open) {
    if (emojiOpen_ == open) {
        return;
    }
    emojiOpen_ = open;
    if (open) {
        // The pending text is put in first, so that emoji picked from the panel land after all of
        // it.
        field_->finishInserting();  // picked emoji go after the whole text
    }
    if (open && !emojiPicker_) {
        if (!recents_) {
            // One EmojiRecents, built once and shared by every bar that was given none.
            static const std::shared_ptr<EmojiRecents> shared =
                std::make_shared<EmojiRecents>(PreferencesStore::system());
            recents_ = shared;
        }
        emojiPicker_ = new EmojiPicker(EmojiCatalog::system(), recents_, this);
        emojiPicker_->setTarget(field_);
        emojiPicker_->setBackground(pillColor());
        emojiPicker_->hide();
        emojiFade_ = new QGraphicsOpacityEffect(emojiPicker_);
        emojiPicker_->setGraphicsEffect(emojiFade_);
        emojiAnimation_ = new QVariantAnimation(this);
        emojiAnimation_->setDuration(200);
        connect(emojiAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { emojiFade_->setOpacity(value.toReal()); });
        // Hidden only at the end of a closing fade, so a bar reopened mid-fade is not hidden.
        connect(emojiAnimation_, &QVariantAnimation::finished, this, [this] {
            if (!emojiOpen_) {
                emojiPicker_->hide();
            }
        });
        static_cast<QVBoxLayout *>(layout())->addWidget(emojiPicker_);
    }
    // Closing a panel that was never opened needs nothing more.
    if (!emojiPicker_) {
        return;
    }
    emojiAnimation_->stop();
    emojiAnimation_->setEasingCurve(open ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    // A running fade is stopped and the new one starts from the current opacity, so reversing
    // mid-fade carries on smoothly. Opening resets the start to 0 just below.
    emojiAnimation_->setStartValue(emojiFade_->opacity());
    emojiAnimation_->setEndValue(open ? 1.0 : 0.0);
    if (open) {
        emojiFade_->setOpacity(0.0);
        emojiAnimation_->setStartValue(0.0);
        emojiPicker_->show();
    }
    emojiAnimation_->start();
    // restyle swaps the toggle's icon and tooltip between emoji and keyboard.
    restyle();
}

QColor MessageInputBar::pillColor() const {
    const AppColorsExtension &colours = appColors(this);
    const bool dark = ThemeManager::instance().brightness() == Brightness::dark;
    // Dark themes get the text colour at 8% opacity, light themes the surface colour.
    return dark ? LayoutPaint::withOpacity(colours.textPrimary, 0.08) : colours.surface;
}

void MessageInputBar::handleSend() {
    // A text of only white space sends nothing; the Enter key is still consumed by eventFilter.
    const QString trimmed = text().trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    if (callbacks_.onSend) {
        callbacks_.onSend(trimmed);
    }
    // While editing, the screen clears the field once the edit has been saved.
    if (!editing_) {
        field_->clearText();
    }
    field_->setFocus();
    // Sending ends the typing session whether or not the field was cleared.
    typing_->stop();
}

void MessageInputBar::onTextChanged() {
    // The typing controller hears every change, and the buttons are rebuilt only when the
    // visible-text state flips.
    const bool hasText = field_->hasVisibleText();
    typing_->onTextChanged(hasText);
    if (hasText != hasText_) {
        hasText_ = hasText;
        updateButtons();
    }
    updateFieldHeight();
}

void MessageInputBar::updateButtons() {
    const AppColorsExtension &colours = appColors(this);
    // The voice-note control stands where the send button goes while there is nothing to send.
    const bool voiceShown = voiceNote_ != nullptr && (recording_ || (!editing_ && !hasText_));
    if (voiceNote_) {
        voiceNote_->setVisible(voiceShown);
    }
    send_->setVisible(!voiceShown);
    // Enabled while editing even with an empty field; handleSend still drops an empty text.
    send_->setEnabled(hasText_ || editing_);
    send_->setToolTip(::tr(editing_ ? QStringLiteral("saveEdit") : QStringLiteral("sendMessageTooltip")));
    send_->setAccessibleName(send_->toolTip());  // icon-only buttons are named by their tooltips
    send_->setIcon(MaterialIcons::icon(editing_ ? QStringLiteral("check") : QStringLiteral("send"),
                                       hasText_ || editing_ ? colours.onAccent : colours.textMuted, 24));
    update();
}

void MessageInputBar::updateFieldHeight() {
    // Grows with its lines from one to six, then scrolls.
    // Counted laid out: a change lays out the paragraphs it made when they are first needed,
    // and until then the document counts a line for each.
    const int lineSpacing = QFontMetrics(field_->font()).lineSpacing();
    // Example: with a line spacing of 18 and one line, 18 + 28 = 46 is raised to 48; three lines
    // of 18 give 54 + 28 = 82. Past six lines the height stops growing and the field scrolls.
    const int height = std::max(lineSpacing, field_->linesHeight(kMaxLines, lineSpacing)) + 2 * 14;
    field_->setFixedHeight(std::max(48, height));
}

void MessageInputBar::restyle() {
    const AppColorsExtension &colours = appColors(this);
    const bool dark = ThemeManager::instance().brightness() == Brightness::dark;
    // The shadow is black, more opaque in the dark theme (46) than in the light one (15).
    static_cast<InputPill *>(pill_)->setColors(pillColor(), QColor(0, 0, 0, dark ? 46 : 15));
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none;"
                                         " padding: 10px 4px 6px 4px; }")
                              .arg(LayoutPaint::css(colours.textPrimary)));
    const QColor iconColour = LayoutPaint::withOpacity(colours.textPrimary, 0.7);
    emojiToggle_->setIcon(MaterialIcons::icon(
        emojiOpen_ ? QStringLiteral("keyboard") : QStringLiteral("emoji_emotions"), iconColour, 22));
    emojiToggle_->setToolTip(::tr(emojiOpen_ ? QStringLiteral("keyboard") : QStringLiteral("emoji")));
    emojiToggle_->setAccessibleName(emojiToggle_->toolTip());
    if (emojiPicker_) {
        emojiPicker_->setBackground(pillColor());
    }
    field_->setPlaceholderText(::tr(hintKey_));
    attach_->setIcon(
        MaterialIcons::icon(QStringLiteral("attach_file"), LayoutPaint::withOpacity(colours.textPrimary, 0.7), 22));
    attach_->setToolTip(::tr(QStringLiteral("attach")));
    attach_->setAccessibleName(attach_->toolTip());
    send_->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 24px; }"
                       "QToolButton:disabled { background: %2; }")
            .arg(LayoutPaint::css(colours.accent), LayoutPaint::css(LayoutPaint::withOpacity(colours.accent, 0.12))));
    // The reply's own accent when it has a valid one, else the theme's accent.
    const QColor accent = replyAccent_.isValid() ? replyAccent_ : colours.accent;
    replySender_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(LayoutPaint::css(accent)));
    if (!replyIconName_.isEmpty()) {
        replyIcon_->setPixmap(
            MaterialIcons::icon(replyIconName_, accent, 20).pixmap(QSize(20, 20), devicePixelRatioF()));
    }
    replySnippet_->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textMuted)));
    // Found by the object name makeStrip gave it.
    if (auto *close = replyStrip_->findChild<QToolButton *>(QStringLiteral("cancelReplyButton"))) {
        close->setIcon(MaterialIcons::icon(QStringLiteral("close"), colours.textMuted, 16));
        close->setToolTip(::tr(QStringLiteral("cancelReply")));
        close->setAccessibleName(close->toolTip());
    }
    editTitle_->setText(::tr(QStringLiteral("editingMessage")));
    editTitle_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(LayoutPaint::css(colours.accent)));
    editSnippet_->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textMuted)));
    if (auto *close = editStrip_->findChild<QToolButton *>(QStringLiteral("cancelEditButton"))) {
        close->setIcon(MaterialIcons::icon(QStringLiteral("close"), colours.textMuted, 16));
        close->setToolTip(::tr(QStringLiteral("cancelEdit")));
        close->setAccessibleName(close->toolTip());
    }
    updateButtons();
}

// The bar paints the strips' backgrounds behind them: a rounded panel with a 4-pixel accent bar on
// its left, clipped to the rounded corners. Hidden strips are skipped.
void MessageInputBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorsExtension &colours = appColors(this);
    const auto paintStrip = [&](const QWidget *strip, const QColor &bar) {
        if (strip->isHidden()) {
            return;
        }
        const QRectF box = strip->geometry();
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        painter.save();
        painter.fillPath(path, LayoutPaint::withOpacity(colours.textPrimary, 0.06));
        painter.setClipPath(path);
        painter.fillRect(QRectF(box.left(), box.top(), 4, box.height()), bar);
        painter.restore();
    };
    paintStrip(editStrip_, colours.accent);
    paintStrip(replyStrip_, replyAccent_.isValid() ? replyAccent_ : colours.accent);
}
