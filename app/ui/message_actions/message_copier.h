#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

#include "models/chat/get_chat_messages_item.h"
#include "platform/clipboard/clipboard_files.h"

class LoggerRepository;
class MediaDownloader;

// Puts a message on the system clipboard: a text message as plain text, a media
// message's first attachment as a file (or, for an image, as image bytes). The
// attachment is taken from its downloaded or local file, from an earlier copy in the
// application's temporary folder, or else fetched by the media downloader (no
// credentials, http and https only, a complete file or none).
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
    // The folder of earlier copies; the application's private temporary folder unless set.
    void setTemporaryDirectory(const QString &path) { temporaryDirectory_ = path; }
    QString temporaryDirectory() const;
    // What fetches an attachment that has no file yet; the process-wide one unless set.
    void setDownloader(MediaDownloader *downloader) { downloader_ = downloader; }

    QCoro::Task<Outcome> copy(GetChatMessagesItem message);
    // A local file holding the attachment, or nothing when none can be had.
    QCoro::Task<std::optional<QString>> resolveMediaLocalPath(GetChatMessagesItemMedia media);

    // What the user is told after a copy; empty for nothing.
    static QString outcomeText(Outcome outcome, const QWidget *context);

private:
    void warn(const QString &text) const;

    LoggerRepository *logger_ = nullptr;
    CopyFile copyFile_ = &ClipboardFiles::copyFile;
    CopyImageBytes copyImageBytes_ = &ClipboardFiles::copyImageBytes;
    QString temporaryDirectory_;
    MediaDownloader *downloader_ = nullptr;
};
