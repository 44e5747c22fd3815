#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

// The whole text of a folded message in a scrollable, selectable view. The text goes in
// a piece per event-loop turn, and a very long line is broken for display, so that
// neither opening nor scrolling a text of megabytes holds the window up.
class LongTextViewer : public QDialog {
    Q_OBJECT
public:
    explicit LongTextViewer(QString text, QWidget *parent = nullptr);

    // Opens a viewer over `parent` that deletes itself when closed.
    static LongTextViewer *open(const QString &text, QWidget *parent);

    bool isComplete() const { return next_ >= text_.size(); }
    QPlainTextEdit *view() const { return view_; }

    static constexpr qsizetype kPieceCharacters = 64 * 1024;
    static constexpr qsizetype kLongestLine = 4096;

    // The display form of text[from, ...): whole lines up to about a piece, a line longer
    // than the longest shown broken into several; `next` is where the following piece starts.
    static QString piece(const QString &text, qsizetype from, qsizetype &next);

Q_SIGNALS:
    void completed();

private:
    void feed();

    QString text_;
    qsizetype next_ = 0;
    QPlainTextEdit *view_ = nullptr;
    QTimer feeder_;
};
