// Showing a file in its folder on a private session bus, with launchers of the test's own
// in place of xdg-open: only a route that really showed the folder counts.
#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <optional>

#include "event_loop.h"
#include "fake_file_manager.h"
#include "platform/desktop/file_manager_reveal.h"
#include "private_session_bus.h"

using namespace std::chrono_literals;
using testing_support::await;

namespace {

class FileManagerRevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(files.isValid() && programs.isValid());
        file = files.filePath(QStringLiteral("report.pdf"));
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n");
        client = bus.connect(QStringLiteral("reveal-client"));
        service = bus.connect(QStringLiteral("file-manager"));
        ASSERT_TRUE(client.isConnected() && service.isConnected());
    }

    void publishFileManager(FakeFileManager::Answer answer) {
        fileManager.answer = answer;
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    // A launcher named `name` that notes the folder it was given, then runs `then`.
    QString launcher(const QString &then, const QString &name = QStringLiteral("launcher")) {
        const QString path = programs.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(record(), then).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QString record() const { return programs.filePath(QStringLiteral("given")); }
    QString given() const {
        QFile file(record());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    FileManagerRoutes routes(const QString &launcherPath) const {
        return FileManagerRoutes{client, launcherPath, 300ms, 500ms};
    }

    PrivateSessionBus bus;
    QTemporaryDir files;
    QTemporaryDir programs;
    QString file;
    FakeFileManager fileManager;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
};

struct RevealCase {
    const char *name;
    std::optional<FakeFileManager::Answer> fileManager;  // none: no file manager on the bus
    const char *launcherThen;                            // null: no launcher
    bool shown;
    bool launched;
};

TEST_F(FileManagerRevealTest, saysTheFolderWasShownOnlyWhenARouteShowedIt) {
    using Answer = FakeFileManager::Answer;
    const RevealCase cases[] = {
        {"the file manager shows it", Answer::shows, "exit 0", true, false},
        {"nothing can show it", std::nullopt, nullptr, false, false},
        {"the file manager refuses", Answer::refuses, nullptr, false, false},
        {"the file manager never answers", Answer::staysSilent, nullptr, false, false},
        {"the file manager refuses, the launcher opens the folder", Answer::refuses, "exit 0", true, true},
        {"the launcher finds nothing to open a folder with", std::nullopt, "exit 3", false, true},
        {"the launcher waits for the file manager it started", std::nullopt, "exec sleep 5", true, true},
    };
    for (const RevealCase &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record());
        fileManager.shown.clear();
        if (c.fileManager) {
            publishFileManager(*c.fileManager);
        }
        const auto unpublish = qScopeGuard([this] {
            service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        });
        const QString program = c.launcherThen ? launcher(QString::fromUtf8(c.launcherThen)) : QString();
        EXPECT_EQ(await(revealInFileManager(file, routes(program))), c.shown);
        if (c.fileManager) {
            EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
        }
        EXPECT_EQ(given(), c.launched ? files.path() : QString());
    }
}

// Without a file manager and without xdg-open on PATH, nothing shows the folder.
TEST_F(FileManagerRevealTest, findsXdgOpenOnPathAndWithoutItShowsNothing) {
    const QByteArray path = qgetenv("PATH");
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toUtf8());
    EXPECT_EQ(FileManagerRoutes::xdgOpen(), QString());
    EXPECT_FALSE(await(revealInFileManager(file, routes(FileManagerRoutes::xdgOpen()))));

    const QString xdgOpen = launcher(QStringLiteral("exit 0"), QStringLiteral("xdg-open"));
    qputenv("PATH", programs.path().toUtf8());
    EXPECT_EQ(FileManagerRoutes::xdgOpen(), xdgOpen);
    EXPECT_TRUE(await(revealInFileManager(file, routes(FileManagerRoutes::xdgOpen()))));
    EXPECT_EQ(given(), files.path());
}

}  // namespace
