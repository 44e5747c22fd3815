#include "ui/chats/long_word_wrap.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

// A blank a line may end at: white space and line breaks, but not the no-break spaces.
bool isBreak(QChar c) {
    return c.isSpace() && c.unicode() != 0x00A0 && c.unicode() != 0x2007 && c.unicode() != 0x202F;
}

// The longest run of characters without a break, read piece after piece.
class WordRuns {
public:
    void read(QStringView text) {
        for (const QChar c : text) {
            run_ = isBreak(c) ? 0 : run_ + 1;
            if (run_ > LongWordWrap::kLongWord) {
                found_ = true;
                return;
            }
        }
    }
    bool found() const { return found_; }

private:
    qsizetype run_ = 0;
    bool found_ = false;
};

}  // namespace

LongWordWrap::LongWordWrap(QPlainTextEdit *field) : QObject(field), field_(field) {
    connect(field_->document(), &QTextDocument::contentsChange, this, &LongWordWrap::onContentsChange);
}

bool LongWordWrap::holdsLongWord(QStringView text) {
    WordRuns runs;
    runs.read(text);
    return runs.found();
}

QString LongWordWrap::documentText(int from, int to) const {
    const int last = field_->document()->characterCount() - 1;  // past the text's end
    QTextCursor cursor(field_->document());
    cursor.setPosition(std::clamp(from, 0, last));
    cursor.setPosition(std::clamp(to, 0, last), QTextCursor::KeepAnchor);
    return cursor.selectedText();  // blocks apart by U+2029, a break
}

void LongWordWrap::prepare(int from, int to, QStringView text) {
    if (anywhere_) {
        return;
    }
    // The text joins the words on either side of where it goes.
    WordRuns runs;
    runs.read(documentText(from - int(kLongWord), from));
    runs.read(text);
    runs.read(documentText(to, to + int(kLongWord)));
    if (runs.found()) {
        setAnywhere(true);
    }
}

void LongWordWrap::runPrepared(const std::function<void()> &edit) {
    QScopedValueRollback<bool> prepared(inPreparedEdit_, true);
    edit();
}

void LongWordWrap::onContentsChange(int position, int removed, int added) {
    if (removed == 0 && added == 0) {
        return;
    }
    if (!anywhere_) {
        // Switched now, before the document lays the change out. A removed blank may have
        // joined two words.
        if (!inPreparedEdit_ &&
            holdsLongWord(documentText(position - int(kLongWord), position + added + int(kLongWord)))) {
            setAnywhere(true);
        }
        return;
    }
    // A long word may have gone: read the whole text once the edits of this turn are done,
    // unless only letters were typed (which never shorten a word).
    if (removed == 0 && !inPreparedEdit_) {
        const QString inserted = documentText(position, position + added);
        if (std::none_of(inserted.cbegin(), inserted.cend(), isBreak)) {
            return;
        }
    }
    queueRecheck();
}

void LongWordWrap::queueRecheck() {
    if (!recheckQueued_) {
        recheckQueued_ = true;
        QTimer::singleShot(0, this, &LongWordWrap::recheckWhole);
    }
}

void LongWordWrap::recheckWhole() {
    recheckQueued_ = false;
    setAnywhere(holdsLongWord(field_->document()->toRawText()));
}

void LongWordWrap::setAnywhere(bool anywhere) {
    if (anywhere == anywhere_) {
        return;
    }
    anywhere_ = anywhere;
    field_->setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}
