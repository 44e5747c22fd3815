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

    // The caps are generous: a busy machine never trips them. A case about a cap passes a
    // short one, and its outcome does not depend on how long the machine takes.
    FileManagerRoutes routes(const QString &launcherPath, std::chrono::milliseconds answerCap = 60s,
                             std::chrono::milliseconds launchGrace = 60s) const {
        return FileManagerRoutes{client, launcherPath, answerCap, launchGrace};
    }

    PrivateSessionBus bus;
    QTemporaryDir files;
    QTemporaryDir programs;
    QString file;
    FakeFileManager fileManager;
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
};

// What a launcher runs to stay running until the test ends (and its folder goes).
constexpr const char *kRunsUntilTheTestEnds = "while [ -d \"$(dirname \"$0\")\" ]; do sleep 0.05; done";

struct RevealCase {
    const char *name;
    std::optional<FakeFileManager::Answer> fileManager;  // none: no file manager on the bus
    const char *launcherThen;                            // null: no launcher
    bool shown;
    bool launched;
    // A short cap where the case is about it, with an outcome that load cannot change: a
    // file manager that never answers, a launcher that runs until the test ends it.
    std::chrono::milliseconds answerCap = 60s;
    std::chrono::milliseconds launchGrace = 60s;
};

TEST_F(FileManagerRevealTest, saysTheFolderWasShownOnlyWhenARouteShowedIt) {
    using Answer = FakeFileManager::Answer;
    const RevealCase cases[] = {
        {"the file manager shows it", Answer::shows, "exit 0", true, false},
        {"nothing can show it", std::nullopt, nullptr, false, false},
        {"the file manager refuses", Answer::refuses, nullptr, false, false},
        {"the file manager never answers", Answer::staysSilent, nullptr, false, false, 100ms},
        {"the file manager refuses, the launcher opens the folder", Answer::refuses, "exit 0", true, true},
        {"the launcher finds nothing to open a folder with", std::nullopt, "exit 3", false, true},
        {"the launcher waits for the file manager it started", std::nullopt, kRunsUntilTheTestEnds, true, true, 60s,
         100ms},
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
        EXPECT_EQ(await(revealInFileManager(file, routes(program, c.answerCap, c.launchGrace))), c.shown);
        if (c.fileManager) {
            EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
        }
        // A launcher still running may not have written its note yet.
        if (c.launched) {
            EXPECT_TRUE(testing_support::waitUntil([&] { return given() == files.path(); })) << given().toStdString();
        } else {
            EXPECT_EQ(given(), QString());
        }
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
