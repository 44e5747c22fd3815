#include "ui/conversation/long_text_viewer.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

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
    buttons->button(QDialogButtonBox::Close)->setText(t(this, QStringLiteral("close")));  // Qt's own text is English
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

QString LongTextViewer::piece(const QString &text, qsizetype from, qsizetype &next) {
    qsizetype end = std::min(text.size(), from + kPieceCharacters);
    next = end;
    if (end < text.size()) {
        const qsizetype lineEnd = text.lastIndexOf(u'\n', end - 1);
        if (lineEnd >= from) {
            end = lineEnd;  // the line end itself separates this piece from the next
            next = lineEnd + 1;
        } else {
            // Never inside a user-perceived character: a flag's letters stay paired.
            end = std::max(from + 1, TextStart::graphemeStartAtOrBefore(text, end, from));
            next = end;
        }
    }
    const QStringView part = QStringView(text).sliced(from, end - from);
    QString shown;
    shown.reserve(part.size() + part.size() / kLongestLine + 1);
    // A long line is broken where a character starts, found only where a break is due.
    std::optional<QTextBoundaryFinder> characters;
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c == u'\n') {
            lineLength = 0;
        } else if (++lineLength > kLongestLine) {
            if (!characters) {
                characters.emplace(QTextBoundaryFinder::Grapheme, part.constData(), part.size());
            }
            characters->setPosition(i);
            if (characters->isAtBoundary()) {
                shown += u'\n';
                lineLength = 1;
            }
        }
        shown += c;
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
