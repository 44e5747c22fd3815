/*
 * Builds the full-window review shown before picked files are sent: a bar with close and a
 * position title, a large preview of one file, a thumbnail strip, and a caption field with a Send
 * button. The screen owns the file list and the shown index. Clicks, keys and the strip's signals
 * change them through `showFile` or `removeFile`, which then call `refresh` to push both into the
 * title, preview and strip. Every way out goes through `finish`, which emits `finished` at most
 * once. `showMediaCaptionScreen` puts the screen in a full-window dialog and awaits that signal,
 * or the dialog ending, as a coroutine.
 */
#include "ui/attachments/media_caption_screen.h"

#include <completion/completion.h>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "localization/localizations.h"
#include "themes/material_icons.h"
#include "themes/theme_manager.h"
#include "ui/attachments/caption_file_preview.h"
#include "ui/attachments/caption_thumbnail_strip.h"
#include "ui/media_viewers/full_window_dialog.h"
#include "ui/media_viewers/viewer_bar.h"

// Units step by 1024 and keep one decimal. For example, 1536 gives "1.5 KB", and 5 GiB stays in
// megabytes as "5120.0 MB". Zero and negative counts fall into the byte branch.
QString formatFileSize(qint64 bytes) {
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
}

namespace {

// The round Send button: a diagonal gradient from the primary to the primary container
// colour with a soft shadow of the primary colour.
class SendButton : public QToolButton {
public:
    explicit SendButton(QWidget *parent) : QToolButton(parent) {
        setObjectName(QStringLiteral("captionSendButton"));
        // The 52-pixel circle sits at (6, 2). Its shadow moves 4 pixels down and grows by up to 5
        // pixels, reaching x and y from 1 to 63, which still fits inside 64 by 68.
        setFixedSize(52 + 12, 52 + 16);  // room for the shadow
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(t(this, QStringLiteral("send")));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColorScheme &scheme = currentTheme(this).colorScheme;
        const QRectF circle(6, 2, 52, 52);
        // Five ellipses are drawn from largest to smallest, with alpha 0.081 × (6 − i) / 5, that
        // is 0.016 for the outermost and 0.081 for the innermost. The stacked layers darken toward
        // the middle.
        for (int i = 5; i >= 1; --i) {  // the shadow: 4 down, blurred over 10
            QColor shade = scheme.primary;
            shade.setAlphaF(float(0.45 * 0.18 * (6 - i) / 5.0));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawEllipse(circle.translated(0, 4).adjusted(-i, -i, i, i));
        }
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        gradient.setColorAt(0, scheme.primary);
        gradient.setColorAt(1, scheme.primaryContainer);
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        // This paint replaces the button's own drawing, so keyboard focus is shown by a white ring
        // 3 pixels outside the circle.
        if (hasFocus()) {
            painter.setPen(QPen(Qt::white, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle.adjusted(-3, -3, 3, 3));
        }
        MaterialIcons::paint(painter, QRectF(circle.center() - QPointF(11, 11), QSizeF(22, 22)), QStringLiteral("send"),
                             Qt::white);
    }
};

// The caption field: grows with its lines until its box is 120 pixels high, then scrolls.
class CaptionField : public QPlainTextEdit {
public:
    explicit CaptionField(QWidget *parent) : QPlainTextEdit(parent) {
        setObjectName(QStringLiteral("captionField"));
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setTabChangesFocus(true);
        setCursorWidth(2);
        document()->setDocumentMargin(0);
        // Each text change asks the layout for a fresh `sizeHint`, which is how the field grows
        // and shrinks with its lines.
        connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
    }
    QSize sizeHint() const override {
        // The plain-text layout measures its height in lines, wrapped ones included.
        const int lines = std::max(1, int(std::ceil(document()->size().height())));
        // Assume a line spacing of 20 and no frame: 3 lines give 64. From 5 lines (104) the height
        // stays at `kMaxHeight`, 100, and the field scrolls.
        return {200, std::min(heightFor(lines), kMaxHeight)};
    }
    QSize minimumSizeHint() const override { return {100, heightFor(1)}; }

    // The box around it holds 10 above and below and is at most 120 high.
    static constexpr int kMaxHeight = 120 - 2 * 10;

private:
    int heightFor(int lines) const { return lines * fontMetrics().lineSpacing() + 2 * frameWidth() + 4; }
};

}  // namespace

MediaCaptionScreen::MediaCaptionScreen(QList<PickedFile> files, QWidget *parent)
    : QWidget(parent), files_(std::move(files)) {
    setObjectName(QStringLiteral("mediaCaptionScreen"));
    // From top to bottom: bar, preview (taking all spare height), strip, an 8-pixel gap, 12
    // pixels, the caption row, and 4 pixels.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("captionAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#captionAppBar { background: rgba(0,0,0,153); }"));
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    close_ = ViewerBar::whiteIconButton(QStringLiteral("close"), QStringLiteral("captionCloseButton"), bar);
    close_->setToolTip(t(this, QStringLiteral("close")));
    connect(close_, &QToolButton::clicked, this, &MediaCaptionScreen::closeScreen);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("captionTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    barLayout->addWidget(close_);
    barLayout->addWidget(title_, 1);
    // Matching the close button's width on the right keeps the stretched title centred in the bar.
    barLayout->addSpacing(close_->width());  // keeps the title centred
    layout->addWidget(bar);

    preview_ = new CaptionFilePreview(this);
    layout->addWidget(preview_, 1);

    strip_ = new CaptionThumbnailStrip(this);
    connect(strip_, &CaptionThumbnailStrip::selected, this, &MediaCaptionScreen::showFile);
    connect(strip_, &CaptionThumbnailStrip::removeRequested, this, &MediaCaptionScreen::removeFile);
    layout->addWidget(strip_);
    // The gap is a widget rather than spacing so that `refresh` can hide it together with the
    // strip when only one file is left.
    stripGap_ = new QWidget(this);
    stripGap_->setFixedHeight(8);
    layout->addWidget(stripGap_);
    layout->addSpacing(12);

    auto *captionBar = new QHBoxLayout();
    captionBar->setContentsMargins(12, 0, 12, 0);
    captionBar->setSpacing(10);
    auto *fieldBox = new QWidget(this);
    fieldBox->setObjectName(QStringLiteral("captionFieldBox"));
    fieldBox->setAttribute(Qt::WA_StyledBackground);
    const bool dark = currentTheme(this).isDark();
    // The field box is more transparent on a dark theme (26 instead of 38). The border and the
    // 24-pixel radius are the same in both themes.
    fieldBox->setStyleSheet(QStringLiteral("#captionFieldBox { background: rgba(255,255,255,%1); border: 1px solid "
                                           "rgba(255,255,255,61); border-radius: 24px; }")
                                .arg(dark ? 26 : 38));
    auto *fieldLayout = new QHBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(16, 10, 16, 10);
    fieldLayout->setSpacing(8);
    auto *captionIcon = new QLabel(fieldBox);
    captionIcon->setPixmap(MaterialIcons::pixmap(QStringLiteral("closed_caption"), 18, QColor(255, 255, 255, 138)));
    caption_ = new CaptionField(fieldBox);
    caption_->setPlaceholderText(t(this, QStringLiteral("addCaption")));
    // Its own look, not the form fields' of the application's style sheet (their border and
    // padding would take the room of its lines).
    caption_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: white; font-size: 15px;"
                       " border: none; padding: 0px; }"));
    QPalette palette = caption_->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 138));
    palette.setColor(QPalette::Text, Qt::white);
    caption_->setPalette(palette);
    // The filter sees Enter before the text edit does. That is what lets Enter send instead of
    // inserting a line break.
    caption_->installEventFilter(this);
    fieldLayout->addWidget(captionIcon, 0, Qt::AlignTop);
    fieldLayout->addWidget(caption_, 1);
    // 122 = 120 plus the 1-pixel border above and below. It holds the 100-pixel field plus the
    // 10-pixel margins.
    fieldBox->setMaximumHeight(120 + 2);
    captionBar->addWidget(fieldBox, 1, Qt::AlignBottom);
    send_ = new SendButton(this);
    connect(send_, &QToolButton::clicked, this, &MediaCaptionScreen::send);
    captionBar->addWidget(send_, 0, Qt::AlignBottom);
    layout->addLayout(captionBar);
    layout->addSpacing(16 - 12);  // the send button's shadow room counts toward the bottom gap

    // Fills the title, preview and strip for file 0 and puts the caret in the caption.
    refresh();
    caption_->setFocus();
}

QString MediaCaptionScreen::caption() const {
    return caption_->toPlainText();
}

void MediaCaptionScreen::setCaption(const QString &text) {
    caption_->setPlainText(text);
}

QString MediaCaptionScreen::title() const {
    return title_->text();
}

void MediaCaptionScreen::showFile(int index) {
    // Indices out of range are ignored, so Left on the first file and Right on the last file do
    // nothing.
    if (index < 0 || index >= files_.size()) {
        return;
    }
    shown_ = index;
    refresh();
}

void MediaCaptionScreen::removeFile(int index) {
    if (index < 0 || index >= files_.size()) {
        return;
    }
    // The list is never emptied: removing the only file closes the screen with no result.
    if (files_.size() == 1) {
        finish(std::nullopt);
        return;
    }
    files_.removeAt(index);
    // If the removed file was at the end, the shown index is pulled back. For example, with 3
    // files showing index 2, removing index 2 leaves 2 files showing index 1.
    if (shown_ >= files_.size()) {
        shown_ = int(files_.size()) - 1;
    }
    refresh();
}

void MediaCaptionScreen::send() {
    // Sends the files kept, in their current order, with the caption trimmed.
    finish(MediaCaptionResult{files_, caption_->toPlainText().trimmed()});
}

void MediaCaptionScreen::closeScreen() {
    finish(std::nullopt);
}

void MediaCaptionScreen::finish(std::optional<MediaCaptionResult> result) {
    // Later calls are no-ops. For example, pressing Enter again after Send, or a removal after
    // closing, emits nothing more.
    if (finished_) {
        return;
    }
    finished_ = true;
    Q_EMIT finished(std::move(result));
}

void MediaCaptionScreen::refresh() {
    // Only a list passed to the constructor can be empty here, since `removeFile` finishes instead
    // of removing the last file.
    if (files_.isEmpty()) {
        return;
    }
    // One-based position out of the total. For example, shown index 1 of 5 files reads "2 / 5".
    title_->setText(QString::number(shown_ + 1) + QStringLiteral(" / ") + QString::number(files_.size()));
    preview_->setFile(files_[shown_]);
    const bool many = files_.size() > 1;
    strip_->setVisible(many);
    stripGap_->setVisible(many);
    if (many) {
        strip_->setFiles(files_, shown_);
    }
}

void MediaCaptionScreen::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

bool MediaCaptionScreen::eventFilter(QObject *watched, QEvent *event) {
    // As in the composer: Enter sends, Shift+Enter starts a new line.
    if (watched == caption_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers().testFlag(Qt::ShiftModifier)) {
                // The key is consumed below, so Shift+Enter inserts its line break by hand and
                // scrolls the caret into view.
                caption_->textCursor().insertText(QStringLiteral("\n"));
                caption_->ensureCursorVisible();
            } else {
                send();
            }
            // Returning true keeps Return and Enter from ever reaching the edit, with or without
            // Shift.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MediaCaptionScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        closeScreen();
        return;
    }
    // While the caption has focus, Left and Right move the caret. Otherwise they page through the
    // files, clamped by `showFile`.
    if (!caption_->hasFocus() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        showFile(shown_ + (event->key() == Qt::Key_Left ? -1 : 1));
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<MediaCaptionResult>> showMediaCaptionScreen(QWidget *context, QList<PickedFile> files) {
    // An empty list completes at once without opening a dialog.
    if (files.isEmpty()) {
        co_return std::nullopt;
    }
    auto *dialog = new FullWindowDialog(context);
    dialog->setObjectName(QStringLiteral("mediaCaptionDialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new MediaCaptionScreen(std::move(files), dialog);
    layout->addWidget(screen);
    // Completes once: from Send, the close button, the last removal, Escape, or the
    // dialog going away with its window.
    Completion<std::optional<MediaCaptionResult>> outcome;
    // Each of the three connections captures its own copy of `outcome`. Whichever completes first
    // decides the result, as the comment above says.
    QObject::connect(screen, &MediaCaptionScreen::finished, dialog,
                     [dialog, outcome](std::optional<MediaCaptionResult> value) mutable {
                         outcome.complete(std::move(value));
                         // Closing the dialog here also fires its `finished` signal, which calls
                         // `complete` again with no result after the real value is already set.
                         dialog->done(QDialog::Accepted);
                     });
    QObject::connect(dialog, &QDialog::finished, dialog, [outcome]() mutable { outcome.complete(std::nullopt); });
    // With no context object, this connection lasts until the dialog itself is destroyed. It
    // covers the dialog being deleted along with its parent window.
    QObject::connect(dialog, &QObject::destroyed, [outcome]() mutable { outcome.complete(std::nullopt); });
    dialog->open();
    // Suspends the caller until the first completion. The dialog stays open until then.
    std::optional<MediaCaptionResult> value = co_await outcome;
    co_return value;
}
