#include "ui/chats/sliced_insertion.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

namespace {

// Where the slice that starts at `from` ends: after its last line break, or at the text's end.
qsizetype sliceEnd(const QString &text, qsizetype from) {
    qsizetype at = from;
    for (qsizetype lines = 0; lines < SlicedInsertion::kLinesPerSlice; ++lines) {
        at = text.indexOf(u'\n', at);
        if (at < 0) {
            return text.size();
        }
        ++at;  // a "\r\n" stays whole: its '\n' ends the slice
    }
    return at;
}

}  // namespace

SlicedInsertion::SlicedInsertion(QPlainTextEdit *field, std::function<void(const std::function<void()> &)> around)
    : QObject(field), field_(field), around_(std::move(around)) {}

void SlicedInsertion::start(const QTextCursor &cursor, const QString &text, bool undoable) {
    text_ = text;
    next_ = 0;
    at_ = cursor;
    undoable_ = undoable;
    insertSlice();
    if (isPending()) {
        queueNext();
    }
}

void SlicedInsertion::finish() {
    while (isPending()) {
        insertSlice();
    }
}

void SlicedInsertion::drop() {
    text_.clear();
    next_ = 0;
}

void SlicedInsertion::queueNext() {
    if (queued_) {
        return;
    }
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        if (isPending()) {
            insertSlice();
            if (isPending()) {
                queueNext();
            }
        }
    });
}

void SlicedInsertion::insertSlice() {
    const qsizetype end = sliceEnd(text_, next_);
    const QString slice = text_.mid(next_, end - next_);
    const bool first = next_ == 0;
    next_ = end;
    if (!isPending()) {
        text_.clear();
        next_ = 0;
    }
    QTextDocument *document = field_->document();
    around_([&] {
        if (!undoable_) {
            document->setUndoRedoEnabled(false);
        }
        if (first) {
            at_.beginEditBlock();
        } else {
            at_.joinPreviousEditBlock();
        }
        at_.insertText(slice);
        at_.endEditBlock();
        if (!undoable_) {
            document->setUndoRedoEnabled(true);
        }
    });
    QTextCursor caret = field_->textCursor();
    caret.setPosition(at_.position());
    field_->setTextCursor(caret);
}
