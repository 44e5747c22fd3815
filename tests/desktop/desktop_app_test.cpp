// The real program under Xvfb, on a private session bus whose tray host is a fake
// StatusNotifierWatcher, against the local service simulator: closing hides the window,
// the tray and a second start bring it back, the tray's quit ends the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "event_loop.h"
#include "fake_status_notifier_watcher.h"
#include "private_session_bus.h"
#include "x11_windows.h"
#include "xvfb_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

QString binPath(const char *name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// The simulator on a port the OS picks; its API base URL.
class Simulator {
public:
    bool start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Always from its seed, its state kept in this test's own folder.
        process_.start(binPath("velmora-simulator"),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--clean"),
                        QStringLiteral("--state-file"), stateFolder_.filePath(QStringLiteral("state.json"))});
        if (!process_.waitForStarted(30000)) {
            return false;
        }
        QByteArray out;
        waitUntil(
            [&] {
                out += process_.readAllStandardOutput();
                return out.contains("sign in with") || process_.state() == QProcess::NotRunning;
            },
            60s);
        apiUrl_ = QRegularExpression(QStringLiteral("API: +(\\S+)")).match(QString::fromUtf8(out)).captured(1);
        return !apiUrl_.isEmpty();
    }
    ~Simulator() { stop(process_); }
    const QString &apiUrl() const { return apiUrl_; }

private:
    QTemporaryDir stateFolder_;
    QProcess process_;
    QString apiUrl_;
};

struct MenuEntry {
    int id = 0;
    QString label;
    QString type;
};

void readLayout(const QDBusArgument &argument, QList<MenuEntry> &out) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    out.append({id, properties.value(QStringLiteral("label")).toString(),
                properties.value(QStringLiteral("type")).toString()});
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        readLayout(child.variant().value<QDBusArgument>(), out);
    }
    argument.endArray();
    argument.endStructure();
}

class DesktopApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        // scripts/run starts velmora in a private network.
        ASSERT_TRUE(xvfb.start(1600, 1000, {}, XvfbServer::Reach::otherNetworksToo)) << "Xvfb did not start";
        ASSERT_TRUE(simulator.start()) << "the simulator did not start";
        ASSERT_TRUE(home.isValid());
        x11 = std::make_unique<X11Windows>(xvfb.display());
        ASSERT_TRUE(x11->isOpen());
        testBus = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("test")));
        ASSERT_TRUE(watcher.registerOn(*testBus));
        prepareAssets();
    }

    void TearDown() override { stop(app); }

    // The shipped assets, with ".env" pointing at this test's simulator.
    void prepareAssets() {
        const QString assets = home.filePath(QStringLiteral("assets"));
        QDir source(binPath("assets"));
        ASSERT_TRUE(source.exists());
        QDirIterator files(source.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            const QString to = assets + QLatin1Char('/') + source.relativeFilePath(from);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(from, to);
        }
        QFile env(assets + QStringLiteral("/.env"));
        ASSERT_TRUE(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
        env.write("API_URL=" + simulator.apiUrl().toUtf8() + "\n");
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY", "DESKTOP_SESSION", "XDG_CONFIG_DIRS"}) {
            env.remove(QString::fromLatin1(name));
        }
        const QString root = home.path();
        QDir().mkpath(root + QStringLiteral("/runtime"));
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), xvfb.display());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("VELMORA_ASSETS_DIR"), home.filePath(QStringLiteral("assets")));
        return env;
    }

    void launch(QProcess &process) const {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(binPath("velmora"), {});
    }

    // A call on the test's bus, waited for under this test's own deadline: a blocking call's
    // nested event loop has been seen to miss both the answer and its own timeout when the
    // machine was busy, holding the test until it was killed.
    QDBusMessage callOnBus(const QDBusMessage &message) {
        constexpr auto kLimit = 10s;
        const QDBusPendingCall pending = testBus->asyncCall(message, static_cast<int>(kLimit / 1ms));
        if (!waitUntil([&] { return pending.isFinished(); }, kLimit + 5s)) {
            return message.createErrorReply(QDBusError::Timeout, QStringLiteral("no answer in time"));
        }
        return pending.reply();
    }

    // The program's tray item as the tray host sees it, and its menu.
    QList<MenuEntry> trayMenu(QString &service, QString &menuPath) {
        const FakeStatusNotifierWatcher::Item item = watcher.items.last();
        service = item.service.startsWith(QLatin1Char('/')) ? item.sender : item.service;
        QDBusMessage get =
            QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage menu = callOnBus(get);
        QVariant value = menu.arguments().value(0);
        if (value.canConvert<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        }
        menuPath = value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path() : value.toString();
        if (menuPath.isEmpty()) {
            return {};
        }

        QDBusMessage layout = QDBusMessage::createMethodCall(
            service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList();
        const QDBusMessage reply = callOnBus(layout);
        QList<MenuEntry> entries;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
            readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries);
        }
        return entries;
    }

    bool clickTrayEntry(const QString &label) {
        QString service;
        QString menuPath;
        for (const MenuEntry &entry : trayMenu(service, menuPath)) {
            if (entry.label == label) {
                QDBusMessage event = QDBusMessage::createMethodCall(
                    service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
                event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
                return callOnBus(event).type() == QDBusMessage::ReplyMessage;
            }
        }
        return false;
    }

    PrivateSessionBus bus;
    XvfbServer xvfb;
    Simulator simulator;
    QTemporaryDir home;
    std::unique_ptr<X11Windows> x11;
    std::unique_ptr<QDBusConnection> testBus;
    FakeStatusNotifierWatcher watcher;
    QProcess app;
};

TEST_F(DesktopApp, CloseHidesTrayAndSecondStartShowQuitEnds) {
    launch(app);
    ASSERT_TRUE(app.waitForStarted(30000));
    unsigned long window = 0;
    ASSERT_TRUE(waitUntil([&] { return (window = x11->findWindow(QStringLiteral("velmora"), 1024, 640)) != 0; }, 60s))
        << "the main window never appeared";
    ASSERT_TRUE(waitUntil([&] { return x11->isMapped(window); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !watcher.items.isEmpty(); }, 30s)) << "no tray item was registered";

    QString service;
    QString menuPath;
    QStringList menu;
    for (const MenuEntry &entry : trayMenu(service, menuPath)) {
        if (entry.id != 0) {
            menu << (entry.type == QLatin1String("separator") ? QStringLiteral("-") : entry.label);
        }
    }
    EXPECT_EQ(menu.join(u'|').toStdString(), "Show Velmora|Settings|-|Quit Velmora");

    // The close button hides the window; the program lives on.
    x11->requestClose(window);
    ASSERT_TRUE(waitUntil([&] { return !x11->isMapped(window); }, 30s)) << "closing did not hide the window";
    testing_support::spin(500ms);
    EXPECT_EQ(app.state(), QProcess::Running);

    // The tray's "show" brings it back.
    ASSERT_TRUE(clickTrayEntry(QStringLiteral("Show Velmora")));
    ASSERT_TRUE(waitUntil([&] { return x11->isMapped(window); }, 30s)) << "the tray's show did not show the window";

    // A second start shows the first one's window and ends.
    x11->requestClose(window);
    ASSERT_TRUE(waitUntil([&] { return !x11->isMapped(window); }, 30s));
    QProcess second;
    launch(second);
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return x11->isMapped(window); }, 30s)) << "the second start did not show the window";
    EXPECT_EQ(x11->findWindow(QStringLiteral("velmora"), 1024, 640), window);  // no second main window

    // A copy run from its build folder does not register itself to start at login (an
    // installed one does; the entry's text is checked on its own).
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("config/autostart/velmora.desktop"))));

    // The tray's "quit" ends the program normally, with its state on disk.
    ASSERT_TRUE(clickTrayEntry(QStringLiteral("Quit Velmora")));
    ASSERT_TRUE(app.waitForFinished(60000)) << "quit did not end the program";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // SQLite removes the write-ahead log when its last connection closes cleanly.
    const QString store = home.filePath(QStringLiteral("data/velmora/hydrated_isar"));
    EXPECT_TRUE(QFile::exists(store + QStringLiteral("/hydrated.sqlite")));
    EXPECT_FALSE(QFile::exists(store + QStringLiteral("/hydrated.sqlite-wal")));
}

TEST_F(DesktopApp, RunningTheRunCommandAgainShowsTheHiddenWindowAndQuitEndsBoth) {
    // The run command's own simulator, on a port of this test's choosing.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QFile env(home.filePath(QStringLiteral("assets/.env")));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
    env.write(QStringLiteral("API_URL=http://127.0.0.1:%1/api/public\n").arg(port).toUtf8());
    env.close();

    auto runCommand = [&](QProcess &process) {
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("VELMORA_RUN_SKIP_BUILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VELMORA_BUILD_DIR"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
        environment.insert(QStringLiteral("VELMORA_SIMULATOR_PORT"), QString::number(port));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/run"), {QStringLiteral("--clean")});
    };
    QProcess first;
    runCommand(first);
    QByteArray firstOutput;
    unsigned long window = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            firstOutput += first.readAll();
            return (window = x11->findWindow(QStringLiteral("velmora"), 640, 480)) != 0 && x11->isMapped(window);
        },
        90s))
        << "the run command did not show the window: " << firstOutput.toStdString();
    EXPECT_TRUE(firstOutput.contains("velmora-simulator ready")) << "the simulator's banner is not on the console";

    x11->requestClose(window);
    ASSERT_TRUE(waitUntil([&] { return !x11->isMapped(window); }, 30s));
    QProcess second;
    runCommand(second);
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second run did not end";
    const QByteArray secondOutput = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << secondOutput.toStdString();
    EXPECT_TRUE(waitUntil([&] { return x11->isMapped(window); }, 30s)) << "the second run did not show the window";

    ASSERT_TRUE(waitUntil([&] { return !watcher.items.isEmpty(); }, 30s));
    ASSERT_TRUE(clickTrayEntry(QStringLiteral("Quit Velmora")));
    ASSERT_TRUE(first.waitForFinished(60000)) << "quit did not end the run command";
    EXPECT_EQ(first.exitCode(), 0);
    // The run command stopped the simulator it started.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(2000)) << "the simulator still listens";
}

}  // namespace
