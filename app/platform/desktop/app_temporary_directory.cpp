/*
 * Resolves the folder path, creates it as 0700, then uses lstat to insist on a real folder owned
 * by this user and narrows any group or other bits; every failure throws through fail(), with the
 * errno text added when there is one.
 */
#include "platform/desktop/app_temporary_directory.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString chosenPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        return runtime + QStringLiteral("/velmora");
    }
    return QDir::tempPath() + QStringLiteral("/velmora-") + QString::number(::getuid());
}

[[noreturn]] void fail(const QString &path, const char *what, int error = 0) {
    std::string message = "temporary folder " + path.toStdString() + ": " + what;
    if (error != 0) {
        message += std::string(": ") + std::strerror(error);
    }
    throw std::runtime_error(message);
}

}  // namespace

QString applicationTemporaryDirectory() {
    const QString path = chosenPath();
    const QByteArray native = QFile::encodeName(path);
    // EEXIST lets a folder from an earlier run be reused, subject to the checks below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        fail(path, "cannot create", errno);
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link placed at the path fails the folder test.
    if (::lstat(native.constData(), &info) != 0) {
        fail(path, "cannot inspect", errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(path, "is not a folder");
    }
    if (info.st_uid != ::getuid()) {
        fail(path, "belongs to another user");
    }
    // 077 masks the group and other bits: mode 0755 gives 055, so chmod narrows it to 0700.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        fail(path, "cannot be made private", errno);
    }
    return path;
}
