#include "ui/chats/sliced_insertion.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// The fewest and most lines of a slice: a line of some thousand characters may take
// longer than a turn alone, and the time of a few tiny lines says little.
constexpr qsizetype kFewestLines = 64;
constexpr qsizetype kMostLines = 200'000;

// Where the slice of `count` lines that starts at `from` ends: after its last line break, or
// at the text's end.
qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype count) {
    qsizetype at = from;
    for (qsizetype lines = 0; lines < count; ++lines) {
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
    insertSlice(linesPerSlice_);
    if (isPending()) {
        queueNext();
    }
}

void SlicedInsertion::finish() {
    if (isPending()) {
        insertSlice(std::numeric_limits<qsizetype>::max());  // all of it, in one edit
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
            insertSlice(linesPerSlice_);
            if (isPending()) {
                queueNext();
            }
        }
    });
}

void SlicedInsertion::insertSlice(qsizetype lineCount) {
    const qsizetype end = sliceEnd(text_, next_, lineCount);
    const QString slice = text_.mid(next_, end - next_);
    const bool first = next_ == 0;
    next_ = end;
    if (!isPending()) {
        text_.clear();
        next_ = 0;
    }
    QTextDocument *document = field_->document();
    QElapsedTimer taken;
    taken.start();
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
    // As many lines as took their share of the turn's time, the caret's placing among them.
    const qsizetype lines = std::max<qsizetype>(1, slice.count(u'\n'));
    const qint64 perTurn = std::chrono::nanoseconds(kTimePerTurn).count();
    const qint64 spent = std::max<qint64>(1, taken.nsecsElapsed());
    linesPerSlice_ =
        std::clamp<qsizetype>(qsizetype(double(lines) * double(perTurn) / double(spent)), kFewestLines, kMostLines);
}
