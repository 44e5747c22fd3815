#include "ui/chats/message_input_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "blocs/chat/typing_session_controller.h"
#include "layouts/layout_paint.h"
#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"

namespace {

constexpr int kMaxLines = 6;

QToolButton *iconButton(QWidget *parent, const QString &objectName) {
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setIconSize({22, 22});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A coroutine of its own, so the callback lives in its frame, not in a lambda's captures.
QCoro::Task<void> forwardTyping(std::function<QCoro::Task<void>(bool)> onTyping, bool isTyping) {
    if (onTyping) {
        co_await onTyping(isTyping);
    }
}

}  // namespace

MessageInputBar::MessageInputBar(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("messageInputBar"));
    auto onTyping = callbacks_.onTyping;
    typing_ = std::make_unique<TypingSessionController>(
        [onTyping](bool isTyping) { return forwardTyping(onTyping, isTyping); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    replyStrip_ = new QWidget(this);
    replyStrip_->setObjectName(QStringLiteral("replyStrip"));
    auto *stripRow = new QHBoxLayout(replyStrip_);
    stripRow->setContentsMargins(16, 8, 8, 8);
    auto *stripText = new QVBoxLayout;
    stripText->setSpacing(2);
    replySender_ = new QLabel(replyStrip_);
    replySender_->setTextFormat(Qt::PlainText);
    replySnippet_ = new QLabel(replyStrip_);
    replySnippet_->setTextFormat(Qt::PlainText);
    stripText->addWidget(replySender_);
    stripText->addWidget(replySnippet_);
    stripRow->addLayout(stripText, 1);
    auto *closeReply = iconButton(replyStrip_, QStringLiteral("cancelReplyButton"));
    closeReply->setFixedSize(28, 28);
    closeReply->setIconSize({16, 16});
    stripRow->addWidget(closeReply);
    connect(closeReply, &QToolButton::clicked, this, [this] {
        if (callbacks_.onCancelReply) {
            callbacks_.onCancelReply();
        }
    });
    replyStrip_->hide();
    column->addWidget(replyStrip_);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    attach_ = iconButton(this, QStringLiteral("attachButton"));
    connect(attach_, &QToolButton::clicked, this, [this] {
        if (callbacks_.onAttach) {
            callbacks_.onAttach();
        }
    });
    row->addWidget(attach_, 0, Qt::AlignBottom);
    field_ = new QPlainTextEdit(this);
    field_->setObjectName(QStringLiteral("message-input-field"));
    field_->setTabChangesFocus(true);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font = field_->font();
    font.setPixelSize(15);
    field_->setFont(font);
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    send_ = new QToolButton(this);
    send_->setObjectName(QStringLiteral("sendButton"));
    send_->setFixedSize(48, 48);
    send_->setIconSize({24, 24});
    send_->setCursor(Qt::PointingHandCursor);
    connect(send_, &QToolButton::clicked, this, &MessageInputBar::handleSend);
    row->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(row);

    connect(field_, &QPlainTextEdit::textChanged, this, &MessageInputBar::onTextChanged);
    connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, &MessageInputBar::restyle);
    connect(&Localizations::instance(), &Localizations::changed, this, &MessageInputBar::restyle);
    restyle();
    updateFieldHeight();
}

MessageInputBar::~MessageInputBar() {
    typing_->dispose();
}

QString MessageInputBar::text() const {
    return field_->toPlainText();
}

void MessageInputBar::setText(const QString &text) {
    field_->setPlainText(text);
    field_->moveCursor(QTextCursor::End);
}

void MessageInputBar::clear() {
    field_->clear();
}

void MessageInputBar::setEditing(bool editing) {
    editing_ = editing;
    attach_->setVisible(!editing);
    updateButtons();
}

void MessageInputBar::setReplyPreview(std::optional<MessageInputBarReplyPreviewData> preview) {
    replyStrip_->setVisible(preview.has_value());
    if (preview) {
        replyAccent_ = preview->accentColor;
        replySender_->setText(preview->senderLabel);
        replySnippet_->setText(QString(preview->snippet).replace(u'\n', u' '));
        restyle();
    }
}

bool MessageInputBar::hasReplyPreview() const {
    return !replyStrip_->isHidden();
}

bool MessageInputBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                field_->textCursor().insertText(QStringLiteral("\n"));
            } else {
                handleSend();
            }
            return true;  // consumed, also when nothing was sent
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageInputBar::handleSend() {
    const QString trimmed = text().trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    if (callbacks_.onSend) {
        callbacks_.onSend(trimmed);
    }
    // While editing, the screen clears the field once the edit has been saved.
    if (!editing_) {
        field_->clear();
    }
    field_->setFocus();
    typing_->stop();
}

void MessageInputBar::onTextChanged() {
    const bool hasText = !text().trimmed().isEmpty();
    typing_->onTextChanged(hasText);
    if (hasText != hasText_) {
        hasText_ = hasText;
        updateButtons();
    }
    updateFieldHeight();
}

void MessageInputBar::updateButtons() {
    const AppColorsExtension &colours = appColors(this);
    send_->setEnabled(hasText_ || editing_);
    send_->setToolTip(::tr(editing_ ? QStringLiteral("saveEdit") : QStringLiteral("sendMessageTooltip")));
    send_->setIcon(MaterialIcons::icon(editing_ ? QStringLiteral("check") : QStringLiteral("send"),
                                       hasText_ || editing_ ? colours.onAccent : colours.textMuted, 24));
    update();
}

void MessageInputBar::updateFieldHeight() {
    // Grows with its lines from one to six, then scrolls.
    const QFontMetrics metrics(field_->font());
    const int lines = std::clamp(int(field_->document()->size().height()), 1, kMaxLines);
    const int height = lines * metrics.lineSpacing() + 2 * 14;
    field_->setFixedHeight(std::max(48, height));
}

void MessageInputBar::restyle() {
    const AppColorsExtension &colours = appColors(this);
    const bool dark = ThemeManager::instance().brightness() == Brightness::dark;
    QColor fill = dark ? LayoutPaint::withOpacity(colours.textPrimary, 0.08) : colours.surface;
    field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none;"
                                         " border-radius: 24px; padding: 6px 14px; }")
                              .arg(LayoutPaint::css(fill), LayoutPaint::css(colours.textPrimary)));
    field_->setPlaceholderText(::tr(QStringLiteral("typeAMessage")));
    attach_->setIcon(MaterialIcons::icon(QStringLiteral("attach_file"), LayoutPaint::withOpacity(colours.textPrimary, 0.7), 22));
    attach_->setToolTip(::tr(QStringLiteral("attach")));
    send_->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 24px; }"
                                        "QToolButton:disabled { background: %2; }")
                             .arg(LayoutPaint::css(colours.accent),
                                  LayoutPaint::css(LayoutPaint::withOpacity(colours.accent, 0.12))));
    const QColor accent = replyAccent_.isValid() ? replyAccent_ : colours.accent;
    replySender_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(LayoutPaint::css(accent)));
    replySnippet_->setStyleSheet(QStringLiteral("color: %1;").arg(LayoutPaint::css(colours.textMuted)));
    if (auto *close = replyStrip_->findChild<QToolButton *>(QStringLiteral("cancelReplyButton"))) {
        close->setIcon(MaterialIcons::icon(QStringLiteral("close"), colours.textMuted, 16));
        close->setToolTip(::tr(QStringLiteral("cancelReply")));
    }
    updateButtons();
}

void MessageInputBar::paintEvent(QPaintEvent *) {
    if (replyStrip_->isHidden()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColorsExtension &colours = appColors(this);
    const QRectF strip = replyStrip_->geometry();
    QPainterPath path;
    path.addRoundedRect(strip, 12, 12);
    painter.fillPath(path, LayoutPaint::withOpacity(colours.textPrimary, 0.06));
    painter.setClipPath(path);
    painter.fillRect(QRectF(strip.left(), strip.top(), 4, strip.height()),
                     replyAccent_.isValid() ? replyAccent_ : colours.accent);
}
