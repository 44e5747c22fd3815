#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

#include "models/chat/get_chat_messages_item.h"
#include "platform/clipboard/clipboard_files.h"

class LoggerRepository;

// Puts a message on the system clipboard: a text message as plain text, a media
// message's first attachment as a file (or, for an image, as image bytes). The
// attachment is taken from its downloaded or local file, from an earlier copy in the
// application's temporary folder, or downloaded there again.
class MessageCopier : public QObject {
    Q_OBJECT
public:
    enum class Outcome { notCopied, textCopied, imageCopied, fileCopied, noLocalFile, clipboardRefused };

    // The clipboard's file hand-offs: the system clipboard's unless set (tests).
    using CopyFile = std::function<bool(const QString &path, const QString &suggestedName)>;
    using CopyImageBytes =
        std::function<bool(const QByteArray &bytes, const QString &mimeType, const QString &suggestedName)>;

    explicit MessageCopier(LoggerRepository *logger = nullptr, QObject *parent = nullptr);

    void setCopyFile(CopyFile copyFile) { copyFile_ = std::move(copyFile); }
    void setCopyImageBytes(CopyImageBytes copyImageBytes) { copyImageBytes_ = std::move(copyImageBytes); }
    // The folder for downloaded copies; the application's private temporary folder
    // unless set.
    void setTemporaryDirectory(const QString &path) { temporaryDirectory_ = path; }
    QString temporaryDirectory() const;

    QCoro::Task<Outcome> copy(GetChatMessagesItem message);
    // A local file holding the attachment, or nothing when none can be had.
    QCoro::Task<std::optional<QString>> resolveMediaLocalPath(GetChatMessagesItemMedia media);

    // The attachment's name as a file name in the temporary folder: every character
    // other than ASCII letters, digits, ".", "_" and "-" becomes "_", and a name that
    // would leave the folder ("", ".", "..") gets a leading "_".
    static QString safeFileName(const QString &name);
    // What the user is told after a copy; empty for nothing.
    static QString outcomeText(Outcome outcome, const QWidget *context);

private:
    QCoro::Task<QByteArray> download(QString url);
    void warn(const QString &text) const;

    LoggerRepository *logger_ = nullptr;
    CopyFile copyFile_ = &ClipboardFiles::copyFile;
    CopyImageBytes copyImageBytes_ = &ClipboardFiles::copyImageBytes;
    QString temporaryDirectory_;
};
