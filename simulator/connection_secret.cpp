/*
 * Keeps one connection token in a data folder. loadOrCreate returns a well-formed token found
 * there; otherwise it writes a new one, owner-only, and copes with another process doing the same
 * at once. ephemeral gives a fresh token that is never stored. Tokens are "rt-" followed by 32
 * lowercase hex digits.
 */
#include "connection_secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool wellFormed(const QString &token) {
    // The same shape that ephemeral makes: Id128 gives 32 lowercase hex digits without braces or
    // dashes.
    static const QRegularExpression pattern(QStringLiteral("^rt-[0-9a-f]{32}$"));
    return pattern.match(token).hasMatch();
}

std::optional<QString> readToken(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // At most 256 bytes are read; trimming drops the newline the writer appends, and longer
    // content fails the pattern.
    const QString token = QString::fromLatin1(file.read(256)).trimmed();
    if (!wellFormed(token)) {
        return std::nullopt;
    }
    // Tighten a file that others could read (copied or restored from a backup, say).
    if ((file.permissions() & ~(kOwnerOnlyFile | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0) {
        file.setPermissions(kOwnerOnlyFile);
    }
    return token;
}

}  // namespace

QString ConnectionSecret::ephemeral() {
    return QStringLiteral("rt-") + QUuid::createUuid().toString(QUuid::Id128);
}

std::optional<QString> ConnectionSecret::loadOrCreate(const QString &folder, QString *error) {
    // error is optional and gets the reason only when a pointer is given.
    const auto fail = [error](const QString &reason) -> std::optional<QString> {
        if (error != nullptr) {
            *error = reason;
        }
        return std::nullopt;
    };
    if (folder.isEmpty()) {
        return fail(QStringLiteral("no data folder"));
    }
    QDir dir(folder);
    if (!dir.exists()) {
        const QFileInfo info(folder);
        // The parent path is made first, then the folder itself, with owner-only permissions.
        if (!QDir().mkpath(info.absolutePath()) || !QDir().mkdir(info.absoluteFilePath(), kOwnerOnlyFolder)) {
            if (!dir.exists()) {  // another simulator may just have made it
                return fail(QStringLiteral("cannot create %1").arg(folder));
            }
        }
    }
    const QString path = dir.filePath(QString::fromLatin1(kFileName));
    if (const std::optional<QString> token = readToken(path)) {
        return token;
    }
    // A file that exists but gave no token is removed before a new one is written; if it cannot be
    // removed, loading stops here.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {  // unreadable or damaged: start over
        return fail(QStringLiteral("cannot replace %1").arg(path));
    }
    const QString token = ephemeral();
    QFile file(path);
    // Created owner-only from the first byte on; NewOnly loses a race to another start cleanly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile)) {
        // NewOnly fails when the file already exists, so a token that another process has just
        // written is taken instead of ours.
        if (const std::optional<QString> theirs = readToken(path)) {
            return theirs;
        }
        return fail(QStringLiteral("cannot write %1").arg(path));
    }
    if (file.write(token.toLatin1() + '\n') < 0 || !file.flush()) {
        // The unfinished file is removed so that the next start writes a new one.
        file.remove();
        return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return token;
}
