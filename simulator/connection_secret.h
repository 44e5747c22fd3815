#pragma once

#include <QString>

#include <optional>

// The real-time connection token the simulator hands out. It stays the same
// across restarts, so an application that outlives a restart can connect again:
// created once, at random, in a file only the user may read, in a folder only
// the user may enter.
class ConnectionSecret {
public:
    static constexpr const char *kFileName = "realtime-connection-token";

    // The token stored in `folder` (created when missing), or nothing with the
    // reason in `error` when it can be neither read nor created.
    static std::optional<QString> loadOrCreate(const QString &folder, QString *error = nullptr);
    // A token that lasts this run only.
    static QString ephemeral();
};
