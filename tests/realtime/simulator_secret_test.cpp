// The simulator's real-time connection token outlives a restart of the simulator.
#include "connection_secret.h"
#include "event_loop.h"
#include "local_service.h"
#include "realtime/client.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

constexpr QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QFileDevice::Permissions othersAndGroup(QFileDevice::Permissions permissions) {
    return permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

std::unique_ptr<LocalService> startService(const QString &dataDir, quint16 realtimePort) {
    LocalService::Options options;
    options.apiPort = 0;
    options.realtimePort = realtimePort;
    options.dataDir = dataDir;
    auto service = std::make_unique<LocalService>(options);
    return service->start() ? std::move(service) : nullptr;
}

TEST(SimulatorSecret, AConnectedApplicationReconnectsAfterTheSimulatorRestarts) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dataDir = home.filePath(QStringLiteral("velmora-simulator"));
    std::unique_ptr<LocalService> service = startService(dataDir, 0);
    ASSERT_NE(service, nullptr);
    const QString token = service->realtimeToken();
    const QUrl url(service->realtimeUrl());

    realtime::ClientConfig config;
    config.token = token;
    config.minReconnectDelay = 20ms;
    config.maxReconnectDelay = 200ms;
    realtime::Client client(url, config);
    int connects = 0;
    QObject::connect(&client, &realtime::Client::connected, [&connects] { ++connects; });
    client.connect();
    ASSERT_TRUE(waitUntil([&connects] { return connects == 1; }));

    service.reset();
    ASSERT_TRUE(waitUntil([&client] { return client.state() != realtime::ClientState::Connected; }));
    service = startService(dataDir, quint16(url.port()));
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->realtimeToken(), token);
    EXPECT_TRUE(waitUntil([&connects] { return connects == 2; }));
    EXPECT_EQ(client.state(), realtime::ClientState::Connected);

    // Only the user may read the token, or enter its folder.
    const QString path = QDir(dataDir).filePath(QString::fromLatin1(ConnectionSecret::kFileName));
    EXPECT_EQ(othersAndGroup(QFileInfo(path).permissions()), QFileDevice::Permissions());
    EXPECT_EQ(othersAndGroup(QFileInfo(dataDir).permissions()), QFileDevice::Permissions());
}

TEST(SimulatorSecret, ALooseFileIsTightenedAndADamagedOneReplaced) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString path = home.filePath(QString::fromLatin1(ConnectionSecret::kFileName));
    const QString kept = QStringLiteral("rt-0123456789abcdef0123456789abcdef");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept.toLatin1() + '\n');
        file.setPermissions(kOwnerReadWrite | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    EXPECT_EQ(ConnectionSecret::loadOrCreate(home.path()), kept);
    EXPECT_EQ(othersAndGroup(QFileInfo(path).permissions()), QFileDevice::Permissions());

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a token");
    }
    const std::optional<QString> fresh = ConnectionSecret::loadOrCreate(home.path());
    ASSERT_TRUE(fresh.has_value());
    EXPECT_NE(*fresh, kept);
    EXPECT_TRUE(fresh->startsWith(QStringLiteral("rt-")));
    EXPECT_EQ(ConnectionSecret::loadOrCreate(home.path()), fresh);
}

}  // namespace
