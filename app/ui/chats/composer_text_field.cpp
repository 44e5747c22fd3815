#include "ui/chats/composer_text_field.h"

#include <QMimeData>

ComposerTextField::ComposerTextField(std::function<void(const QList<PickedFile> &)> onFiles, QWidget *parent)
    : QPlainTextEdit(parent), onFiles_(std::move(onFiles)) {}

QString ComposerTextField::text() const {
    return document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

bool ComposerTextField::canInsertFromMimeData(const QMimeData *source) const {
    return source->hasUrls() || source->hasImage() || QPlainTextEdit::canInsertFromMimeData(source);
}

void ComposerTextField::insertFromMimeData(const QMimeData *source) {
    const QList<PickedFile> files = ClipboardFiles::extractFilesFromReaders(ClipboardFiles::readersOf(source));
    if (!files.isEmpty()) {
        onFiles_(files);
        return;
    }
    if (source->hasText()) {
        textCursor().insertText(source->text());
    }
}
