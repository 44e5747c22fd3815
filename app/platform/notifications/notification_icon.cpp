/*
 * Writes the bundled logo into the folder given by the provider and remembers the path. ensure
 * reuses that path while the file exists and otherwise writes the file again through QSaveFile.
 * Any failure, whether no folder, a missing asset or a failed write, is logged, returns no path
 * and clears the cached path, so the next call tries again.
 */
#include "platform/notifications/notification_icon.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

#include "data/logger/logger_repository.h"
#include "utils/assets.h"

NotificationIcon::NotificationIcon(LoggerRepository &logger, FolderProvider folder)
    : logger_(logger), folder_(std::move(folder)) {}

std::optional<QString> NotificationIcon::ensure() {
    if (cached_ && QFile::exists(*cached_)) {
        return cached_;
    }
    try {
        const QString path = QDir(folder_()).filePath(QString::fromLatin1(kFileName));
        const std::optional<QByteArray> bytes = Assets::read(QString::fromLatin1(kAsset));
        if (!bytes) {
            throw std::runtime_error("the asset is missing");
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        cached_ = path;
        return cached_;
    } catch (const std::exception &e) {
        cached_.reset();
        logger_.warning(QStringLiteral("[Notifications] Failed to materialise notification icon: ") +
                        QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
