#include "platform/desktop/launch_at_login.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr auto entryFileName = "velmora.desktop";

bool needsQuoting(const QString &argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (argument.isEmpty()) {
        return true;
    }
    for (QChar c : argument) {
        if (reserved.contains(c)) {
            return true;
        }
    }
    return false;
}

// Values in a desktop file are themselves escaped: a backslash becomes "\\".
QString escapeValue(const QString &value) {
    QString out;
    for (QChar c : value) {
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QString quoteExecArgument(const QString &argument) {
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    if (!needsQuoting(text)) {
        return text;
    }
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString autostartEntryText(const QString &appName, const QString &executable) {
    QString name = appName;
    name.replace(u'\n', u' ');
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=%1\n"
               "Exec=%2\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(name, escapeValue(quoteExecArgument(executable)));
}

bool writeAutostartEntry(const QString &autostartDir, const QString &appName, const QString &executable) {
    const QByteArray wanted = autostartEntryText(appName, executable).toUtf8();
    const QString path = QDir(autostartDir).filePath(QString::fromLatin1(entryFileName));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wanted) {
        return true;
    }
    existing.close();
    if (!QDir().mkpath(autostartDir)) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wanted) != wanted.size()) {
        return false;
    }
    return file.commit();
}

void ensureLaunchAtLoginEnabled() {
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    const QString name = QCoreApplication::applicationName();
    const QString executable = QCoreApplication::applicationFilePath();
    // File writes are local and quick; running them off the UI thread keeps a
    // slow home directory (network mount) from delaying start-up.
    (void)QtConcurrent::run([dir, name, executable] { writeAutostartEntry(dir, name, executable); });
}
