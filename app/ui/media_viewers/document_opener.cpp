/*
 * Decides how to open a received document. A file that looks runnable is only revealed in the file
 * manager; anything else goes to the desktop's default application. isRunnable checks from
 * cheapest to costliest: the name's suffix, the executable bit, the content type by name and then
 * by content, and finally a "#!" start. openUrl and showInFileManager are replaceable function
 * members that defaults fills with the desktop's services; an empty one makes its step report
 * failure. The two reason texts are localized messages for the failed outcomes.
 */
#include "ui/media_viewers/document_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStringList>

#include "localization/localizations.h"
#include "platform/desktop/file_manager_reveal.h"

namespace {

// Names the desktop or a double click would run.
const QSet<QString> &runnableSuffixes() {
    // Matched against the lowercased text after the last dot only: "setup.tar.sh" gives "sh".
    static const QSet<QString> suffixes{
        QStringLiteral("desktop"),  QStringLiteral("directory"),  QStringLiteral("sh"),
        QStringLiteral("bash"),     QStringLiteral("zsh"),        QStringLiteral("csh"),
        QStringLiteral("ksh"),      QStringLiteral("fish"),       QStringLiteral("run"),
        QStringLiteral("bin"),      QStringLiteral("out"),        QStringLiteral("elf"),
        QStringLiteral("appimage"), QStringLiteral("py"),         QStringLiteral("pyc"),
        QStringLiteral("pyw"),      QStringLiteral("pl"),         QStringLiteral("rb"),
        QStringLiteral("php"),      QStringLiteral("js"),         QStringLiteral("mjs"),
        QStringLiteral("jar"),      QStringLiteral("jnlp"),       QStringLiteral("exe"),
        QStringLiteral("msi"),      QStringLiteral("bat"),        QStringLiteral("cmd"),
        QStringLiteral("com"),      QStringLiteral("scr"),        QStringLiteral("ps1"),
        QStringLiteral("vbs"),      QStringLiteral("wsf"),        QStringLiteral("deb"),
        QStringLiteral("rpm"),      QStringLiteral("flatpakref"), QStringLiteral("flatpak"),
        QStringLiteral("snap"),     QStringLiteral("command"),    QStringLiteral("app"),
        QStringLiteral("apk"),      QStringLiteral("so"),         QStringLiteral("ko"),
        QStringLiteral("lnk"),      QStringLiteral("url"),        QStringLiteral("reg"),
        QStringLiteral("service"),  QStringLiteral("kmenuitem")};
    return suffixes;
}

// Content types that are programs or launchers, whatever the name says.
const QStringList &runnableTypes() {
    // Matched through QMimeType::inherits, so a type counts too when it inherits one of these.
    static const QStringList types{QStringLiteral("application/x-desktop"),
                                   QStringLiteral("application/x-executable"),
                                   QStringLiteral("application/x-sharedlib"),
                                   QStringLiteral("application/x-pie-executable"),
                                   QStringLiteral("application/x-shellscript"),
                                   QStringLiteral("application/x-executable-script"),
                                   QStringLiteral("text/x-script.python"),
                                   QStringLiteral("text/x-python"),
                                   QStringLiteral("text/x-python3"),
                                   QStringLiteral("application/x-perl"),
                                   QStringLiteral("application/x-ruby"),
                                   QStringLiteral("application/x-php"),
                                   QStringLiteral("application/javascript"),
                                   QStringLiteral("application/x-java-archive"),
                                   QStringLiteral("application/x-ms-dos-executable"),
                                   QStringLiteral("application/x-msdownload"),
                                   QStringLiteral("application/x-msi"),
                                   QStringLiteral("application/vnd.microsoft.portable-executable"),
                                   QStringLiteral("application/x-appimage"),
                                   QStringLiteral("application/vnd.appimage"),
                                   QStringLiteral("application/vnd.debian.binary-package"),
                                   QStringLiteral("application/x-rpm")};
    return types;
}

bool inheritsAny(const QMimeType &type) {
    for (const QString &name : runnableTypes()) {
        if (type.inherits(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

DocumentOpener DocumentOpener::defaults() {
    DocumentOpener opener;
    opener.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    opener.showInFileManager = [](QString path) { return revealInFileManager(std::move(path)); };
    return opener;
}

bool DocumentOpener::isRunnable(const QString &path) {
    const QFileInfo info(path);
    // Lowercased, so "RUN.SH" matches "sh".
    const QString name = info.fileName().toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name with no dot is not checked here. A name ending in a dot gives an empty suffix, which
    // is not in the set.
    if (dot >= 0 && runnableSuffixes().contains(name.mid(dot + 1))) {
        return true;
    }
    // Directories are excluded, since their executable bit means they can be entered.
    if (info.isExecutable() && !info.isDir()) {
        return true;
    }
    // Built once and shared by every call.
    static const QMimeDatabase database;
    // Both lookups are tried: by name for a file whose content tells nothing, by content for a
    // script under a harmless name.
    if (inheritsAny(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension)) ||
        inheritsAny(database.mimeTypeForFile(path, QMimeDatabase::MatchContent))) {
        return true;
    }
    // A script announces itself with "#!" whatever its name.
    QFile file(path);
    // A file that cannot be opened is not counted as runnable by this last check.
    if (file.open(QIODevice::ReadOnly)) {
        return file.read(2) == "#!";
    }
    return false;
}

QCoro::Task<DocumentOpener::Outcome> DocumentOpener::open(QString path) const {
    if (isRunnable(path)) {
        // A runnable file is never opened, only shown in its folder.
        const bool shown = co_await showInFolder(path);
        co_return shown ? Outcome::shownInFolder : Outcome::folderNotShown;
    }
    // With no openUrl handler set, the outcome is notOpened.
    const bool opened = openUrl && openUrl(QUrl::fromLocalFile(path));
    co_return opened ? Outcome::opened : Outcome::notOpened;
}

QCoro::Task<bool> DocumentOpener::showInFolder(QString path) const {
    // The handler is copied first, so the coroutine awaits its own copy rather than the member.
    const std::function<QCoro::Task<bool>(QString)> show = showInFileManager;
    if (!show) {
        co_return false;
    }
    co_return co_await show(std::move(path));
}

QString DocumentOpener::noApplicationReason() {
    return ::tr(QStringLiteral("couldNotOpenNoApplication"));
}

QString DocumentOpener::folderNotShownReason(const QString &path) {
    // The folder named is the file's absolute directory: "/tmp/a/run.sh" gives "/tmp/a".
    return ::tr(QStringLiteral("couldNotOpenFolderNotShown"),
                {{QStringLiteral("folder"), QFileInfo(path).absolutePath()}});
}
