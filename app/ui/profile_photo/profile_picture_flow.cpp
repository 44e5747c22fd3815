/*
 * Runs the profile-picture change as coroutines. pickCropProfileImage opens a file dialog, reads
 * the chosen file through readImageBytes, then awaits cropProfileImage, which returns the crop
 * dialog's result delivered by GlobalNavigator. uploadProfilePictureWithCacheEviction notes the
 * picture address before the upload and reads it again after. evictProfilePictureCaches then
 * clears both addresses from ProfileImageCache. The QPointer arguments are checked again after
 * waits, because the context widget, notifications or auth cubit can be destroyed while a dialog
 * is open.
 */
#include "ui/profile_photo/profile_picture_flow.h"

#include <QFile>
#include <QFileDialog>
#include <QImageReader>

#include <memory>

#include "blocs/auth/auth_cubit.h"
#include "completion/signal_wait.h"
#include "core/time_cap.h"
#include "data/logger/logger_repository.h"
#include "platform/desktop/file_dialog_folders.h"
#include "router/navigator.h"
#include "ui/profile_photo/profile_image_cache.h"
#include "ui/profile_photo/profile_picture_crop_screen.h"

namespace {

const QString kUnreadable = QStringLiteral("Unable to read the selected file");

// The filter is built from every format the loaded Qt image plugins can read. For example, with
// only png and jpg readable, it is "Images (*.png *.jpg)".
QString imageFilter() {
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    return QStringLiteral("Images (%1)").arg(patterns.join(u' '));
}

}  // namespace

std::optional<QByteArray> ProfilePictureFlow::readImageBytes(const QString &path, UiNotificationCubit &notifications,
                                                             LoggerRepository &logger, qint64 maxBytes) {
    QFile file(path);
    QByteArray bytes;
    QString failure;
    // The size is checked before reading, so an oversized file is refused unread. With the default
    // 25 MiB limit (26,214,400 bytes), a file of 26,214,401 bytes fails here.
    if (!file.open(QIODevice::ReadOnly)) {
        failure = file.errorString();
    } else if (file.size() > maxBytes) {
        failure = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
    } else {
        // Reads at most one byte past the limit, so a file that grew meanwhile is caught too.
        bytes = file.read(maxBytes + 1);
        if (bytes.size() > maxBytes) {
            failure = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
        }
    }
    if (!failure.isEmpty()) {
        logger.error(QStringLiteral("Failed to read selected profile picture from disk"), failure);
        notifications.notify(QStringLiteral("error"), kUnreadable);
        return std::nullopt;
    }
    // An empty file has no failure text, so it is only shown to the user and not logged.
    if (bytes.isEmpty()) {
        notifications.notify(QStringLiteral("error"), kUnreadable);
        return std::nullopt;
    }
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> pickCropProfileImage(QPointer<QWidget> context, LoggerRepository &logger,
                                                            QPointer<UiNotificationCubit> notifications) {
    // Both guards are checked before any dialog opens.
    if (!context || !notifications) {
        co_return std::nullopt;
    }
    // Deleted here once read, never on close: the awaited signal is delivered queued, and
    // a dialog that deleted itself on close would drop it and leave this wait hanging.
    QPointer<QFileDialog> picker = new QFileDialog(
        context->window(), QString(), FileDialogFolders::startFolder(FileDialogFolders::Kind::images), imageFilter());
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setWindowModality(Qt::WindowModal);
    // Closed, or destroyed with its window: either way the wait is over.
    const auto ended = std::make_shared<TimeCap::Settled>();
    QObject::connect(picker.data(), &QDialog::finished, ended.get(), &TimeCap::Settled::settled);
    QObject::connect(picker.data(), &QObject::destroyed, ended.get(), &TimeCap::Settled::settled);
    picker->open();
    // Resumes on whichever comes first, finished or destroyed. ended lives in the coroutine frame,
    // so the object receiving both connections outlives the wait.
    co_await nextSignal(ended.get(), &TimeCap::Settled::settled);
    QStringList chosen;
    // picker is null when the dialog was destroyed with its window. In that case chosen stays
    // empty and the flow ends with nothing.
    if (picker) {
        if (picker->result() == QDialog::Accepted) {
            chosen = picker->selectedFiles();
        }
        picker->deleteLater();
    }
    // notifications is checked again because readImageBytes dereferences it, and it may have gone
    // while the dialog was open.
    if (chosen.isEmpty() || !notifications) {
        co_return std::nullopt;
    }
    // The pick is remembered before the read, so this also happens when reading then fails.
    FileDialogFolders::rememberPick(chosen.first());
    const std::optional<QByteArray> bytes = ProfilePictureFlow::readImageBytes(chosen.first(), *notifications, logger);
    // context is checked again because the crop dialog is parented to its window.
    if (!bytes || !context) {
        co_return std::nullopt;
    }
    co_return co_await cropProfileImage(context, *bytes);
}

QCoro::Task<std::optional<QByteArray>> cropProfileImage(QPointer<QWidget> context, QByteArray imageBytes) {
    if (!context) {
        co_return std::nullopt;
    }
    auto *screen = new ProfilePictureCropScreen(imageBytes, context->window());
    const QVariant result = co_await GlobalNavigator::instance().showDialog(screen);
    // A cancelled crop closes with no value. A null QVariant converts to empty bytes, which
    // becomes nothing here.
    const QByteArray jpeg = result.toByteArray();
    if (jpeg.isEmpty()) {
        co_return std::nullopt;
    }
    co_return jpeg;
}

QCoro::Task<void> uploadProfilePictureWithCacheEviction(AuthCubit &auth, QByteArray jpegBytes) {
    // previous is read before the upload. The QPointer tells whether auth still exists once the
    // upload's await resumes.
    QPointer<AuthCubit> self(&auth);
    std::optional<QString> previous;
    if (auth.state().profilePicture) {
        previous = auth.state().profilePicture->fileUrl;
    }
    // An exception from the upload leaves this coroutine here, so no cache is evicted in that
    // case.
    co_await auth.updateProfilePicture(std::move(jpegBytes));
    std::optional<QString> current;
    if (self && self->state().profilePicture) {
        current = self->state().profilePicture->fileUrl;
    }
    co_await evictProfilePictureCaches(current, previous);
}

QCoro::Task<void> evictProfilePictureCaches(std::optional<QString> newUrl, std::optional<QString> previousUrl) {
    QStringList addresses;
    // The previous address goes first, and duplicates and empty addresses are skipped. For
    // example, previous "a" and new "a" evicts "a" once; no previous and new "b" evicts only "b".
    for (const std::optional<QString> &url : {previousUrl, newUrl}) {
        if (url && !url->isEmpty() && !addresses.contains(*url)) {
            addresses << *url;
        }
    }
    for (const QString &url : addresses) {
        // Evictions are awaited one after another, in list order.
        co_await ProfileImageCache::instance().evict(url);
    }
}
