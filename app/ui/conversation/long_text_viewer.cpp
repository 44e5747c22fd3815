#include "ui/conversation/long_text_viewer.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "localization/localizations.h"
#include "ui/emoji/whole_emoji_highlighter.h"
#include "utils/text_start.h"

LongTextViewer::LongTextViewer(QString text, QWidget *parent) : QDialog(parent), text_(std::move(text)) {
    setWindowTitle(t(this, QStringLiteral("messageViewerTitle")));
    resize(760, 640);
    auto *layout = new QVBoxLayout(this);
    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setUndoRedoEnabled(false);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    new WholeEmojiHighlighter(view_->document());  // the document owns it
    layout->addWidget(view_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setText(t(this, QStringLiteral("close")));  // Qt's own text is English
    close->setIcon(QIcon());                           // the style's dark cross on the accent-filled button
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    feeder_.setInterval(0);
    connect(&feeder_, &QTimer::timeout, this, &LongTextViewer::feed);
    feed();  // the first screenful at once
    if (!isComplete()) {
        feeder_.start();
    }
}

LongTextViewer *LongTextViewer::open(const QString &text, QWidget *parent) {
    auto *viewer = new LongTextViewer(text, parent);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    return viewer;
}

namespace {

// Where a line that starts at `lineStart` is broken at or before `limit`: after the last
// space of the longest line shown before it where there is one, so that no word is split;
// else where a character starts.
qsizetype lineBreakAtOrBefore(QStringView text, qsizetype lineStart, qsizetype limit) {
    const qsizetype from = std::max(lineStart, limit - LongTextViewer::kLongestLine);
    const qsizetype space = text.sliced(from, limit - from).lastIndexOf(u' ');
    if (space >= 0 && from + space > lineStart) {
        return from + space + 1;
    }
    return TextStart::cutAtOrBefore(text, limit, lineStart);
}

}  // namespace

QString LongTextViewer::piece(const QString &text, qsizetype from, qsizetype &next) {
    qsizetype end = std::min(text.size(), from + kPieceCharacters);
    next = end;
    if (end < text.size()) {
        const qsizetype lineEnd = text.lastIndexOf(u'\n', end - 1);
        if (lineEnd >= from) {
            end = lineEnd;  // the line end itself separates this piece from the next
            next = lineEnd + 1;
        } else {
            // The piece ends a line of the view: it is broken as a long line is.
            end = next = lineBreakAtOrBefore(text, from, end);
        }
    }
    const QStringView part = QStringView(text).sliced(from, end - from);
    QString shown;
    shown.reserve(part.size() + part.size() / kLongestLine + 1);
    for (qsizetype lineStart = 0; lineStart <= part.size();) {
        qsizetype lineEnd = part.indexOf(u'\n', lineStart);
        if (lineEnd < 0) {
            lineEnd = part.size();
        }
        qsizetype at = lineStart;
        while (lineEnd - at > kLongestLine) {
            const qsizetype cut = lineBreakAtOrBefore(part, at, at + kLongestLine);
            shown += part.sliced(at, cut - at);
            shown += u'\n';
            at = cut;
        }
        shown += part.sliced(at, lineEnd - at);
        if (lineEnd < part.size()) {
            shown += u'\n';
        }
        lineStart = lineEnd + 1;
    }
    return shown;
}

void LongTextViewer::feed() {
    if (isComplete()) {
        feeder_.stop();
        Q_EMIT completed();
        return;
    }
    const bool first = next_ == 0;
    qsizetype next = 0;
    const QString shown = piece(text_, next_, next);
    next_ = next;
    // Inserted at the end through a cursor: the view stays where the reader is.
    QTextCursor end(view_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(first ? shown : QStringLiteral("\n") + shown);
    if (isComplete()) {
        feeder_.stop();
        Q_EMIT completed();
    }
}
