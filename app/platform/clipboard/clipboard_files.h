#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "platform/clipboard/picked_file.h"

class QMimeData;

// What a paste gives: files, or else the text (none when there was no text).
struct ClipboardPasteResult {
    QList<PickedFile> files;
    std::optional<QString> text;

    bool isEmpty() const { return files.isEmpty() && !text; }
};

// One item of the clipboard or of a drop, with the formats it offers (MIME types):
// a file reference ("text/uri-list"), plain text ("text/plain") and image bytes in one
// of the image formats. An item is a snapshot, so it outlives the clipboard's data.
class ClipboardItemReader {
public:
    // The format of a file reference.
    static constexpr const char *fileReferenceFormat = "text/uri-list";
    static constexpr const char *plainTextFormat = "text/plain";

    ClipboardItemReader() = default;

    static ClipboardItemReader fileReference(const QUrl &url, const QString &suggestedName = {});
    static ClipboardItemReader image(const QString &mimeType, const QByteArray &bytes,
                                     const QString &suggestedName = {});
    static ClipboardItemReader plainText(const QString &text);

    bool canProvide(const QString &mimeType) const;
    std::optional<QUrl> fileUrl() const { return fileUrl_; }
    std::optional<QString> text() const { return text_; }
    // The bytes of an image format the item offers; empty for any other format.
    QByteArray imageBytes(const QString &mimeType) const;
    QString suggestedName() const { return suggestedName_; }

    void setText(const QString &text) { text_ = text; }

private:
    std::optional<QUrl> fileUrl_;
    std::optional<QString> text_;
    QString imageFormat_;
    QByteArray imageBytes_;
    QString suggestedName_;
};

// Reads the system clipboard and drops into local files or plain text, and puts a file or
// image bytes on the clipboard. Errors never leave here: a paste gives the empty result,
// an item gives no file, a copy gives false. Images become files in the application's
// private temporary folder; a name that comes from outside only ever names a file there.
class ClipboardFiles {
public:
    // Image formats tried when pasting, in this order, with the extension of their files.
    struct ImageFormat {
        const char *mimeType;
        const char *extension;
    };
    static const QList<ImageFormat> &pasteImageFormats();

    // Where pasted images are written; by default the application's private temporary
    // folder. Tests point it elsewhere; an empty text restores the default.
    static void setTemporaryDirectoryForTesting(const QString &directory);

    // Whether `path` is a file a paste or drop wrote (in the folder above): it lives only
    // until it is sent or given up, and the sending flow then removes it.
    static bool isPastedFile(const QString &path);
    // Removes those of `paths` that a paste or drop wrote; the user's own files stay.
    static void removePastedFiles(const QStringList &paths);

    // The files on the clipboard, or else the text of its first item.
    static ClipboardPasteResult readPaste();
    // The items of a clipboard or drop payload, in order: one per file reference, the
    // first of them also carrying the payload's text; without file references one item
    // with the text and the first image format offered.
    static QList<ClipboardItemReader> readersOf(const QMimeData *mime);
    // One file per item that gives one, in the order of the items.
    static QList<PickedFile> extractFilesFromReaders(const QList<ClipboardItemReader> &readers);
    // Puts a file on the clipboard (its file reference and its name as text).
    static bool copyFile(const QString &path, const QString &suggestedName);
    // Puts image bytes on the clipboard in the format the MIME type names (PNG for any
    // type that is not JPEG, WebP, GIF or TIFF: other bytes are converted to PNG).
    static bool copyImageBytes(const QByteArray &bytes, const QString &mimeType, const QString &suggestedName);

    // The format chosen for copied image bytes by their MIME type.
    static QString copyFormatFor(const QString &mimeType);
    // The file name given to pasted image bytes: the suggested name without its
    // extension (or "clipboard-" and a random UUID), reduced to A-Z, a-z, 0-9, ".", "_"
    // and "-", followed by the format's extension.
    static QString temporaryFileName(const QString &suggestedName, const QString &extension);

private:
    static std::optional<PickedFile> fileFromReader(const ClipboardItemReader &reader);
    static std::optional<PickedFile> writeTempBytes(const QByteArray &bytes, const QString &suggestedName,
                                                    const QString &extension);
};
