#include "ui/chats/long_word_wrap.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

#include "utils/long_words.h"

LongWordWrap::LongWordWrap(QPlainTextEdit *field) : QObject(field), field_(field) {
    connect(field_->document(), &QTextDocument::contentsChange, this, &LongWordWrap::onContentsChange);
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
    LongWords::Runs runs;
    runs.read(documentText(from - int(LongWords::kLongWord), from));
    runs.read(text);
    runs.read(documentText(to, to + int(LongWords::kLongWord)));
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
        if (!inPreparedEdit_ && LongWords::holdsLongWord(documentText(position - int(LongWords::kLongWord),
                                                                      position + added + int(LongWords::kLongWord)))) {
            setAnywhere(true);
        }
        return;
    }
    // A long word may have gone: read the whole text once the edits of this turn are done,
    // unless only letters were typed (which never shorten a word).
    if (removed == 0 && !inPreparedEdit_) {
        const QString inserted = documentText(position, position + added);
        if (std::none_of(inserted.cbegin(), inserted.cend(), LongWords::isBreak)) {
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
    setAnywhere(LongWords::holdsLongWord(field_->document()->toRawText()));
}

void LongWordWrap::setAnywhere(bool anywhere) {
    if (anywhere == anywhere_) {
        return;
    }
    anywhere_ = anywhere;
    field_->setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}
