#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class AuthCubit;
class LoggerRepository;
class UiNotificationCubit;
class QWidget;

// The profile-picture change: pick an image file, crop it to a square JPEG, upload it
// and forget the cached pictures of the old and the new address.
namespace ProfilePictureFlow {

// A picked file larger than this is refused unread.
inline constexpr qint64 kMaxImageFileBytes = 25LL * 1024 * 1024;

// The file's bytes, or nothing (logged, with "Unable to read the selected file" shown)
// when it cannot be read, is empty or is larger than `maxBytes`.
std::optional<QByteArray> readImageBytes(const QString &path, UiNotificationCubit &notifications,
                                         LoggerRepository &logger, qint64 maxBytes = kMaxImageFileBytes);

}  // namespace ProfilePictureFlow

// Asks for an image file, shows the crop page, and answers the JPEG of the crop; nothing
// when the user cancels, the file cannot be read or `context` is gone.
QCoro::Task<std::optional<QByteArray>> pickCropProfileImage(QPointer<QWidget> context, LoggerRepository &logger,
                                                            QPointer<UiNotificationCubit> notifications);
// The crop page alone, for bytes already read.
QCoro::Task<std::optional<QByteArray>> cropProfileImage(QPointer<QWidget> context, QByteArray imageBytes);
// Uploads the picture (failures are shown by the upload itself and reach the caller),
// then evicts the old and the new address from the image caches.
QCoro::Task<void> uploadProfilePictureWithCacheEviction(AuthCubit &auth, QByteArray jpegBytes);
// Evicts each non-empty address once, the previous one first.
QCoro::Task<void> evictProfilePictureCaches(std::optional<QString> newUrl, std::optional<QString> previousUrl);
