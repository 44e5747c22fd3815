#include "data/storage/private_files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/storage/hydrated_storage_error.h"

namespace PrivateFiles {

namespace {

using Kind = HydratedStorageError::Kind;

[[noreturn]] void failWithErrno(Kind kind, const QString &what, const QString &path, int error) {
    throw HydratedStorageError(
        kind, what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

void makeDirectory(const QString &path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST) {
            continue;
        }
        failWithErrno(Kind::invalidPath, QStringLiteral("cannot create folder"), current, errno);
    }
    struct stat info {};
    const QByteArray native = QFile::encodeName(absolute);
    if (::stat(native.constData(), &info) != 0) {
        failWithErrno(Kind::invalidPath, QStringLiteral("cannot reach folder"), absolute, errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        throw HydratedStorageError(Kind::invalidPath, QStringLiteral("not a folder: ") + absolute);
    }
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        failWithErrno(Kind::io, QStringLiteral("cannot make folder private"), absolute, errno);
    }
}

void makeFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        failWithErrno(Kind::io, QStringLiteral("cannot open"), path, errno);
    }
    struct stat info {};
    const bool narrowed = ::fstat(fd, &info) == 0 && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0600) == 0);
    const int error = errno;
    ::close(fd);
    if (!narrowed) {
        failWithErrno(Kind::io, QStringLiteral("cannot make file private"), path, error);
    }
}

QString moveAside(const QString &path, const QString &stamp) {
    const QByteArray source = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        failWithErrno(Kind::io, QStringLiteral("cannot reach"), path, errno);
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        QString target = path + QStringLiteral(".corrupt-") + stamp;
        if (attempt > 0) {
            target += QLatin1Char('-') + QString::number(attempt);
        }
        const QByteArray native = QFile::encodeName(target);
        struct stat existing {};
        if (::lstat(native.constData(), &existing) == 0) {
            continue;  // never overwrite an earlier copy
        }
        if (::rename(source.constData(), native.constData()) != 0) {
            failWithErrno(Kind::io, QStringLiteral("cannot move aside"), path, errno);
        }
        return target;
    }
    throw HydratedStorageError(Kind::io, QStringLiteral("no free name to move aside ") + path);
}

ExclusiveLock::ExclusiveLock(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        failWithErrno(Kind::io, QStringLiteral("cannot open lock file"), path, errno);
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (error == EWOULDBLOCK) {
            throw HydratedStorageError(Kind::inUse,
                                       QStringLiteral("the persisted-state store is in use by another running "
                                                      "instance (") +
                                           path + QStringLiteral(")"));
        }
        failWithErrno(Kind::io, QStringLiteral("cannot lock"), path, error);
    }
}

ExclusiveLock::~ExclusiveLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the descriptor releases the lock
    }
}

}  // namespace PrivateFiles
