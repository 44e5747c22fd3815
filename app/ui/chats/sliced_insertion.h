#pragma once

#include <QObject>
#include <QString>
#include <QTextCursor>

#include <chrono>
#include <functional>

class QPlainTextEdit;

// Puts a text of many lines into a plain-text field a slice of lines per event-loop turn: the
// document takes a few microseconds for every line, and a pasted log of 100,000 lines held the
// window for half a second. A slice holds as many lines as the last ones show to go in within
// kTimePerTurn: a line's cost varies with what it holds and with the machine's load, so a fixed
// count of lines took four times as long on a busy machine. The slices go in one after the
// other where the text goes, as one undo step; whoever reads or edits the field first has the
// rest put in (finish), so nothing ever sees or edits half a paste.
class SlicedInsertion : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimePerTurn{50};
    // The first slice's, before any line was timed.
    static constexpr qsizetype kFirstLines = 2000;

    // `around` runs each slice's edit (the field's own preparations around a change).
    SlicedInsertion(QPlainTextEdit *field, std::function<void(const std::function<void()> &)> around);

    // Puts `text` in place of `cursor`'s selection: the first slice now, the others on the
    // turns that follow. `undoable`: the whole text is one undo step; otherwise no undo step
    // is recorded (the field's text was replaced, and its history with it). Nothing may be
    // pending (finish or drop first).
    void start(const QTextCursor &cursor, const QString &text, bool undoable);
    bool isPending() const { return next_ < text_.size(); }
    // Puts the rest in now.
    void finish();
    // Forgets the rest.
    void drop();

private:
    void insertSlice(qsizetype lineCount);
    void queueNext();

    QPlainTextEdit *field_ = nullptr;
    std::function<void(const std::function<void()> &)> around_;
    QString text_;
    qsizetype next_ = 0;
    QTextCursor at_;  // where the next slice goes
    bool undoable_ = true;
    bool queued_ = false;
    qsizetype linesPerSlice_ = kFirstLines;
};
