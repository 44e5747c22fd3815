#pragma once

#include <QString>

#include <functional>
#include <optional>

class LoggerRepository;

// The application logo as a file, for notification servers that need a path: the
// bundled "assets/notification_icon.png" copied once into the application's private
// temporary folder, and copied again when the file has gone.
class NotificationIcon {
public:
    static constexpr const char *kFileName = "velmora_notification_icon.png";
    static constexpr const char *kAsset = "assets/notification_icon.png";

    // Answers the folder to write into; throws when there is none.
    using FolderProvider = std::function<QString()>;

    NotificationIcon(LoggerRepository &logger, FolderProvider folder);

    // The file's path; nothing (with a warning) when it cannot be written.
    std::optional<QString> ensure();

private:
    LoggerRepository &logger_;
    FolderProvider folder_;
    std::optional<QString> cached_;
};
