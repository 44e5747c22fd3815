#pragma once

#include <QString>

#include <stdexcept>

// Why the persisted-state store could not open or save. Only `corrupt` ever leads to
// setting the old database aside; the others leave every file as it is.
class HydratedStorageError : public std::runtime_error {
public:
    enum class Kind {
        invalidPath,  // no base directory, or it cannot be made a private folder
        inUse,        // another running instance owns the store
        locked,       // another program holds the database locked
        corrupt,      // the database is damaged (read-only mode, or still after recovery)
        io,           // permissions, a full disk, ...
    };

    HydratedStorageError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), kind_(kind) {}

    Kind kind() const { return kind_; }
    // Held by someone else for now: worth trying again shortly.
    bool isTransient() const { return kind_ == Kind::inUse || kind_ == Kind::locked; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
};
