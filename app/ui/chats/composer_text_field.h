#pragma once

#include <QList>
#include <QPlainTextEdit>

#include <functional>

#include "platform/clipboard/clipboard_files.h"

// The composer's text field. What is pasted from its menu or dropped on it goes in as plain
// text, and files go to `onFiles`, so they never arrive as their addresses in the text.
class ComposerTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    ComposerTextField(std::function<void(const QList<PickedFile> &)> onFiles, QWidget *parent = nullptr);

    // The text exactly as typed or pasted: toPlainText turns no-break spaces into spaces.
    QString text() const;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    std::function<void(const QList<PickedFile> &)> onFiles_;
};
