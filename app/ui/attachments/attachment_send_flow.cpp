#include "ui/attachments/attachment_send_flow.h"

#include <QFileInfo>
#include <QScopeGuard>

#include "blocs/chat/chat_cubit.h"
#include "platform/clipboard/clipboard_files.h"
#include "ui/attachments/attachment_size_limit.h"
#include "ui/attachments/media_caption_screen.h"
#include "ui/common/snack_bar_host.h"

namespace {

void tell(QWidget *context, const QString &text) {
    if (SnackBarHost *host = SnackBarHost::of(context)) {
        host->showSnackBar(appSnackBar(text));
    }
}

}  // namespace

QCoro::Task<void> reviewAndSendFiles(QWidget *context, QPointer<ChatCubit> chat, QStringList paths,
                                     std::optional<qint64> replyToMessageId, qint64 limitBytes) {
    QPointer<QWidget> where(context);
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
    const AttachmentSizeLimit::Check check = AttachmentSizeLimit::filesWithin(files, limitBytes);
    for (const QString &message : check.messages) {
        tell(context, message);
    }
    if (check.accepted.isEmpty()) {
        co_return;
    }
    const std::optional<MediaCaptionResult> result = co_await showMediaCaptionScreen(context, check.accepted);
    if (!result || result->files.isEmpty() || !chat) {
        co_return;
    }
    if (const QString tooLarge = AttachmentSizeLimit::totalTooLarge(result->files, limitBytes); !tooLarge.isEmpty()) {
        if (where) {
            tell(where, tooLarge);
        }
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
