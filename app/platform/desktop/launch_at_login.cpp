/*
 * Writes an XDG autostart desktop entry so the program starts at login. quoteExecArgument quotes
 * the executable for the Exec key, and escapeValue then escapes that result as a desktop-file
 * value, so the two layers of escaping are applied in that order. autostartEntryText assembles the
 * whole entry, and writeAutostartEntry compares it with the file on disk and replaces the file
 * only when they differ. ensureLaunchAtLoginEnabled runs that write on a QtConcurrent worker and
 * stops waiting at a cap, printing rather than throwing on a timeout or a failure.
 */
#include "platform/desktop/launch_at_login.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include "core/time_cap.h"
#include "engine/debug_print.h"
#include "utils/assets.h"

namespace {

// The entry's file name inside the autostart folder; writing it again replaces the earlier entry
// rather than adding a second one.
constexpr auto entryFileName = "velmora.desktop";

// An empty argument is quoted so that it still counts as one argument. Otherwise a single reserved
// character is enough: "/opt/velmora/bin/velmora" stays bare, while "/home/a b/velmora" is quoted.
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
    // Only backslash and newline are rewritten. A newline becomes the two characters backslash and
    // n, so the value stays on one line and cannot begin a new key.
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

// '%' is doubled before the quoting decision, so "a%b" becomes "a%%b" and stays unquoted. Inside
// quotes each '"', '`', '$' and '\' gets a backslash in front, so x$y becomes "x\$y" with the
// quotes.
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

// Newlines in the name become spaces because Name does not pass through escapeValue. Exec is
// quoted first and escaped second, so each backslash doubles twice: a\b becomes "a\\b" after
// quoting and "a\\\\b" in the file.
QString autostartEntryText(const QString &appName, const QString &executable, const QString &icon) {
    QString name = appName;
    name.replace(u'\n', u' ');
    QString text = QStringLiteral(
                       "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=%1\n"
                       "Exec=%2\n")
                       .arg(name, escapeValue(quoteExecArgument(executable)));
    // An empty icon writes no Icon key at all. A non-empty one has its newlines turned to spaces
    // and is then value-escaped.
    if (!icon.isEmpty()) {
        text += QStringLiteral("Icon=") + escapeValue(QString(icon).replace(u'\n', u' ')) + u'\n';
    }
    return text + QStringLiteral(
                      "Terminal=false\n"
                      "X-GNOME-Autostart-enabled=true\n");
}

bool writeAutostartEntry(const QString &autostartDir, const QString &appName, const QString &executable, QString *error,
                         const QString &icon) {
    // Comparing bytes first means an unchanged entry is never rewritten, so the call made at each
    // start leaves the file alone. A missing or unreadable file falls through to writing.
    const QByteArray wanted = autostartEntryText(appName, executable, icon).toUtf8();
    const QString path = QDir(autostartDir).filePath(QString::fromLatin1(entryFileName));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wanted) {
        return true;
    }
    // Released before QSaveFile writes to the same path.
    existing.close();
    auto failed = [error](const QString &why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(autostartDir)) {
        return failed(QStringLiteral("cannot create ") + autostartDir);
    }
    // QSaveFile writes to a temporary file and renames it on commit. A short write or a failed
    // commit therefore leaves any earlier entry in place, and the error gives the path with the
    // file's error string.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wanted) != wanted.size() || !file.commit()) {
        return failed(path + QStringLiteral(": ") + file.errorString());
    }
    return true;
}

// Checks the folder above the executable's folder for CMakeCache.txt, so /src/build/bin/velmora
// checks /src/build. cdUp fails at the root, which counts as not a build tree.
bool runsFromBuildTree(const QString &executable) {
    QDir folder = QFileInfo(executable).absoluteDir();
    return folder.cdUp() && folder.exists(QStringLiteral("CMakeCache.txt"));
}

LaunchAtLoginTarget LaunchAtLoginTarget::ofRunningProgram() {
    // The name people see (the display name, "Velmora"), and the program's own icon from
    // its assets, which is there whether the program runs installed or from its build.
    const QString shownName = QGuiApplication::applicationDisplayName().isEmpty()
                                  ? QCoreApplication::applicationName()
                                  : QGuiApplication::applicationDisplayName();
    // The icon path is made absolute so the entry does not depend on the program's working folder.
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart"),
            shownName, QCoreApplication::applicationFilePath(),
            QFileInfo(Assets::path(QStringLiteral("assets/notification_icon.png"))).absoluteFilePath()};
}

namespace {

// Carries the result out of the worker thread, because writeAutostartEntry reports its reason
// through an out parameter.
struct WriteOutcome {
    bool written = false;
    QString error;
};

// The lambda captures target by value, so the worker works on its own copy of the strings.
QCoro::Task<WriteOutcome> writeOnWorker(LaunchAtLoginTarget target) {
    // A slow home folder (a network mount) must never hold up the UI thread.
    const QFuture<WriteOutcome> done = QtConcurrent::run([target] {
        WriteOutcome outcome;
        outcome.written =
            writeAutostartEntry(target.autostartDir, target.appName, target.executable, &outcome.error, target.icon);
        return outcome;
    });
    co_return co_await done;
}

}  // namespace

QCoro::Task<void> ensureLaunchAtLoginEnabled(LaunchAtLoginTarget target, std::chrono::milliseconds cap) {
    // An empty optional means the cap passed before the worker answered.
    const std::optional<WriteOutcome> outcome = co_await TimeCap::within(writeOnWorker(std::move(target)), cap);
    if (!outcome) {
        // The cap is printed in whole seconds: 8000 ms prints 8s, and 500 ms prints 0s.
        debugPrint(QStringLiteral("[LaunchAtLogin] Timed out after %1s; skipping launch-at-login setup")
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(cap).count()));
    } else if (!outcome->written) {
        debugPrint(QStringLiteral("[LaunchAtLogin] Failed to enable launch at login: ") + outcome->error);
    }
}
