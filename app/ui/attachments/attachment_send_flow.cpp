#include "ui/attachments/attachment_send_flow.h"

#include <QFileInfo>
#include <QScopeGuard>

#include "blocs/chat/chat_cubit.h"
#include "platform/clipboard/clipboard_files.h"
#include "ui/attachments/media_caption_screen.h"

QCoro::Task<void> reviewAndSendFiles(QWidget *context, QPointer<ChatCubit> chat, QStringList paths,
                                     std::optional<qint64> replyToMessageId) {
    // Pasted or dropped images were written for this send only: gone once it is done or given up.
    const auto removePasted = qScopeGuard([paths] { ClipboardFiles::removePastedFiles(paths); });
    if (!chat || paths.isEmpty()) {
        co_return;
    }
    const std::optional<qint64> conversationId = chat->state().selectedId();
    if (!conversationId) {
        co_return;
    }
    QList<PickedFile> files;
    for (const QString &path : paths) {
        if (QFileInfo(path).isFile()) {
            files.append(PickedFile::fromPath(path));
        }
    }
    const std::optional<MediaCaptionResult> result = co_await showMediaCaptionScreen(context, files);
    if (!result || result->files.isEmpty() || !chat) {
        co_return;
    }
    QList<OutgoingChatFile> outgoing;
    for (const PickedFile &file : result->files) {
        outgoing.append(OutgoingChatFile{file.path, file.name});
    }
    const std::optional<QString> caption =
        result->caption.isEmpty() ? std::nullopt : std::optional<QString>(result->caption);
    co_await chat->sendChatMessage(QString(), *conversationId, outgoing, replyToMessageId, caption);
}
