/*
 * Tests launch at login: detecting a run from a build folder, quoting Exec arguments, building the
 * autostart desktop entry text, writing the entry file only when its content changes, and a
 * start-up step that reports failures through DebugPrint instead of throwing. Every file is
 * written under a QTemporaryDir, so the user's real autostart folder is never touched.
 */
#include "platform/desktop/launch_at_login.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include "engine/debug_print.h"
#include "event_loop.h"

// A CMakeCache.txt in build, the folder above build/bin, marks an executable there as a build-tree
// copy. The same name under usr/bin has no cache above it, so it is treated as installed.
TEST(LaunchAtLogin, OnlyACopyOutsideItsBuildFolderRegistersItself) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("build/bin")) &&
                QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
    QFile cache(root.filePath(QStringLiteral("build/CMakeCache.txt")));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    EXPECT_TRUE(runsFromBuildTree(root.filePath(QStringLiteral("build/bin/velmora"))));
    EXPECT_FALSE(runsFromBuildTree(root.filePath(QStringLiteral("usr/bin/velmora"))));
}

// An argument with no special characters stays as it is. A space forces double quotes. Inside
// quotes, a double quote, dollar sign, backquote and backslash each get a backslash. A percent
// sign is doubled whether or not the argument is quoted. An empty argument becomes a pair of
// quotes.
TEST(LaunchAtLogin, ExecArgumentsAreQuotedAsTheDesktopEntryFormatRequires) {
    struct Case {
        QString argument;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin/velmora"), QStringLiteral("/usr/bin/velmora")},
        {QStringLiteral("/opt/my apps/velmora"), QStringLiteral("\"/opt/my apps/velmora\"")},
        {QStringLiteral("/opt/a\"b"), QStringLiteral("\"/opt/a\\\"b\"")},
        {QStringLiteral("/opt/$HOME`x`"), QStringLiteral("\"/opt/\\$HOME\\`x\\`\"")},
        {QStringLiteral("/opt/a\\b"), QStringLiteral("\"/opt/a\\\\b\"")},
        {QStringLiteral("/opt/100%u"), QStringLiteral("/opt/100%%u")},
        {QString(), QStringLiteral("\"\"")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(quoteExecArgument(c.argument), c.expected) << c.argument.toStdString();
    }
}

// The path /opt/a\b c is first quoted for Exec as "/opt/a\\b c". Writing it into the entry file
// escapes each backslash again, so the file holds four backslashes.
TEST(LaunchAtLogin, EntryEscapesBackslashesAgainForTheFileFormat) {
    const QString text = autostartEntryText(QStringLiteral("Velmora"), QStringLiteral("/opt/a\\b c"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/a\\\\\\\\b c\"\n"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
}

// Without an icon, the entry text has no Icon line at all, rather than an empty one.
TEST(LaunchAtLogin, EntryOfTheRunningProgramShowsItsNameAndIcon) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    const LaunchAtLoginTarget target = LaunchAtLoginTarget::ofRunningProgram();
    EXPECT_EQ(target.appName, QStringLiteral("Velmora"));
    EXPECT_TRUE(QFileInfo(target.icon).isAbsolute());
    EXPECT_TRUE(QFileInfo::exists(target.icon)) << target.icon.toStdString();
    const QString text = autostartEntryText(target.appName, target.executable, target.icon);
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Velmora\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + target.icon + QStringLiteral("\n")));
    // Without an icon argument, the entry text must contain no Icon line at all.
    EXPECT_FALSE(autostartEntryText(target.appName, target.executable).contains(QStringLiteral("Icon=")));
    // The display name is reset so later tests do not inherit it.
    QGuiApplication::setApplicationDisplayName(QString());
}

TEST(LaunchAtLogin, EntryIsWrittenOnceAndLeftAloneWhenUnchanged) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.filePath(QStringLiteral("config/autostart"));
    const QString exe = QStringLiteral("/opt/my apps/velmora");

    ASSERT_TRUE(writeAutostartEntry(dir, QStringLiteral("Velmora"), exe));
    const QString path = QDir(dir).filePath(QStringLiteral("velmora.desktop"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), autostartEntryText(QStringLiteral("Velmora"), exe));
    file.close();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);

    const QDateTime firstWrite = QFileInfo(path).lastModified();
    // The pause makes a second write show up as a different modification time, so an equal time
    // proves the file was not rewritten.
    QThread::msleep(20);
    ASSERT_TRUE(writeAutostartEntry(dir, QStringLiteral("Velmora"), exe));
    EXPECT_EQ(QFileInfo(path).lastModified(), firstWrite);

    // A moved executable replaces the stale entry.
    ASSERT_TRUE(writeAutostartEntry(dir, QStringLiteral("Velmora"), QStringLiteral("/usr/bin/velmora")));
    // The file name stays velmora.desktop, so a new executable overwrites the same entry instead
    // of adding a second one.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("\nExec=/usr/bin/velmora\n")));
}

// The argument fields are autostart folder, file base name, executable and icon. The icon is left
// empty here.
TEST(LaunchAtLogin, StartUpStepWritesTheEntryAndReportsAFailureWithoutThrowing) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QStringList printed;
    DebugPrint::setSink([&](const QString &line) { printed << line; });

    const QString dir = home.filePath(QStringLiteral("autostart"));
    testing_support::await(
        ensureLaunchAtLoginEnabled({dir, QStringLiteral("velmora"), QStringLiteral("/opt/v"), QString()}));
    EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("velmora.desktop"))));
    EXPECT_TRUE(printed.isEmpty()) << printed.join(u'\n').toStdString();

    // A file where the folder should be: the entry cannot be written.
    QFile blocker(home.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder path passes through a regular file, so the entry cannot be created. The await
    // must still return normally.
    testing_support::await(
        ensureLaunchAtLoginEnabled({blocker.fileName() + QStringLiteral("/autostart"), QStringLiteral("velmora"),
                                    QStringLiteral("/opt/v"), QString()}));
    DebugPrint::setSink({});
    ASSERT_EQ(printed.size(), 1);
    // Exactly one line is printed, with the tag and failure prefix that this check matches.
    EXPECT_TRUE(printed.first().startsWith(QStringLiteral("[LaunchAtLogin] Failed to enable launch at login: ")));
}
