#pragma once

#include <QObject>
#include <QStringView>

#include <functional>

class QPlainTextEdit;

// Breaks a plain-text field's lines anywhere while its text holds a word too long to wrap
// (LongWords), and at word boundaries again once none is left: a pasted paragraph of one
// endless word took seconds to lay out. Only what changed is read, and the whole text only
// while such a word is there.
class LongWordWrap : public QObject {
    Q_OBJECT
public:
    explicit LongWordWrap(QPlainTextEdit *field);

    // Before `text` replaces [from, to) of the document: switches first, so that the text is
    // laid out once, in the mode it needs.
    void prepare(int from, int to, QStringView text);
    // Runs `edit`, which puts in (a part of) a prepared text: what it changes is not read again.
    void runPrepared(const std::function<void()> &edit);

private:
    void onContentsChange(int position, int removed, int added);
    QString documentText(int from, int to) const;
    void recheckWhole();
    void queueRecheck();
    void setAnywhere(bool anywhere);

    QPlainTextEdit *field_ = nullptr;
    bool anywhere_ = false;
    bool recheckQueued_ = false;
    bool inPreparedEdit_ = false;
};
