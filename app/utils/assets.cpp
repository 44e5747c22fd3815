#include "utils/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString &overriddenRoot() {
    static QString folder;
    return folder;
}

}  // namespace

namespace Assets {

QString root() {
    if (!overriddenRoot().isEmpty()) {
        return overriddenRoot();
    }
    const QByteArray fromEnv = qgetenv("VELMORA_ASSETS_DIR");
    if (!fromEnv.isEmpty()) {
        return QString::fromLocal8Bit(fromEnv);
    }
    const QString base =
        QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    // Beside the program in a build, under share/ once installed.
    const QString beside = base + QStringLiteral("/assets");
    const QString installed = QDir::cleanPath(base + QStringLiteral("/../share/velmora/assets"));
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) {
        return installed;
    }
    return beside;
}

void setRoot(const QString &folder) {
    overriddenRoot() = folder;
}

QString path(const QString &key) {
    QString relative = key;
    if (relative.startsWith(QStringLiteral("assets/"))) {
        relative = relative.mid(7);
    }
    return QDir(root()).filePath(relative);
}

std::optional<QByteArray> read(const QString &key) {
    QFile file(path(key));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

}  // namespace Assets
