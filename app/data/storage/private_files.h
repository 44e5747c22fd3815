#pragma once

#include <QString>

// File-system steps of the persisted-state store. Everything it creates is private to
// the user; nothing here ever deletes a file. Each function throws HydratedStorageError.
namespace PrivateFiles {

// Creates the folder and any missing parent with mode 0700, and narrows an existing
// final folder to 0700 (it is the store's own).
void makeDirectory(const QString &path);

// Creates an empty file with mode 0600 when missing; narrows an existing one to 0600.
void makeFile(const QString &path);

// Renames `path` to "<path>.corrupt-<stamp>" (a free name) in the same folder. Returns
// the new path, or an empty string when there was no such file.
QString moveAside(const QString &path, const QString &stamp);

// An exclusive advisory lock (flock) on a file, held while the object lives; the kernel
// drops it when the process ends, so a crashed instance never leaves a stale lock.
class ExclusiveLock {
public:
    // Throws HydratedStorageError::inUse when another holder has it.
    explicit ExclusiveLock(const QString &path);
    ~ExclusiveLock();

    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;

private:
    int fd_ = -1;
};

}  // namespace PrivateFiles
