/*
 * Supplies a persistent device id and a description of the host. getDeviceId() keeps its cache and
 * its store in a shared State, so a waiting coroutine outlives the service object. It runs the
 * keychain read-or-create step through a SingleFlight, so concurrent first calls share one lookup,
 * and it caches the result. The description comes from the application version, DMI and systemd
 * files, and QSysInfo. Fallbacks apply when those files are missing or empty.
 */
#include "data/secure/device_info_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QUuid>

#include "data/secure/mac_keychain_mode.h"
#include "data/secure/secure_kv_storage.h"
#include "engine/host_messenger.h"

namespace {

QCoro::Task<QString> loadOrCreateId(std::shared_ptr<SecureKvStorage> store) {
    const QString key = QLatin1String(DeviceInfoService::kDeviceIdKey);
    QCoro::Task<std::optional<QString>> reading = store->read(key);
    const std::optional<QString> stored = co_await std::move(reading);
    const std::optional<QString> usable = stored ? DeviceInfoService::usableDeviceId(*stored) : std::nullopt;
    if (usable) {
        // The id is rewritten only when cleaning changed the text, for example when NUL padding
        // followed it; an id that is already clean costs no write.
        if (*usable != *stored) {
            // The keychain keeps the clean id from now on.
            QCoro::Task<void> cleaning = store->write(key, *usable);
            co_await std::move(cleaning);
        }
        co_return QString(*usable);
    }
    // When nothing usable is stored, a new UUID is written before it is returned, so later calls
    // read the same id; a failed write propagates.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QCoro::Task<void> writing = store->write(key, id);
    co_await std::move(writing);
    co_return QString(id);
}

QString firstLineOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Only the first line, bounded in length and trimmed; a file that cannot be opened gives empty
    // text.
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

// The machine's friendly name ("PRETTY_HOSTNAME" of systemd's machine-info), if set.
QString prettyHostName() {
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray prefix("PRETTY_HOSTNAME=");
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(1024).trimmed();
        if (!line.startsWith(prefix)) {
            continue;
        }
        QByteArray value = line.mid(prefix.size());
        // One pair of matching outer quotes is stripped, so "My Laptop" in quotes becomes My
        // Laptop; a lone or mismatched quote stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        return QString::fromUtf8(value);
    }
    return {};
}

}  // namespace

QList<std::pair<QString, QString>> DeviceDescription::entries() const {
    // toMap copies these into a QVariantMap, which orders by key, so only entries() keeps this
    // order.
    return {
        {QStringLiteral("platform"), platform},          {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("build_number"), buildNumber},   {QStringLiteral("model"), model},
        {QStringLiteral("computer_name"), computerName}, {QStringLiteral("host_name"), hostName},
        {QStringLiteral("os_version"), osVersion},       {QStringLiteral("arch"), arch},
    };
}

QVariantMap DeviceDescription::toMap() const {
    QVariantMap map;
    for (const auto &[key, value] : entries()) {
        map.insert(key, value);
    }
    return map;
}

DeviceInfoService::DeviceInfoService(std::shared_ptr<SecureKvStorage> store) : state_(std::make_shared<State>()) {
    state_->store = std::move(store);
}

std::optional<QString> DeviceInfoService::usableDeviceId(const QString &stored) {
    // Read as C text: a fixed-size buffer leaves NULs (and whatever followed them) behind
    // the id.
    const qsizetype end = stored.indexOf(QChar(u'\0'));
    // Only the text before the first NUL counts, with white space trimmed from both ends.
    const QString id = (end < 0 ? stored : stored.left(end)).trimmed();
    // A length of 36 admits only the hyphenated form without braces; other 36-character text
    // parses as null and is refused.
    if (id.size() != 36 || QUuid::fromString(id).isNull()) {
        return std::nullopt;
    }
    return id;
}

QCoro::Task<QString> DeviceInfoService::getDeviceId() {
    std::shared_ptr<State> state = state_;  // the object may go away while we wait
    if (state->id) {
        co_return QString(*state->id);  // a copy: co_return of an lvalue moves from it (QCoro 0.8)
    }
    if (!state->store) {
        // The store is built on the first call and kept in the state, so later calls reuse it.
        state->store = std::make_shared<SecureKvStorage>(engine::hostMessenger(), MacKeychainMode::macOptions());
    }
    std::shared_ptr<SecureKvStorage> store = state->store;
    QCoro::Task<QString> lookup = state->lookup.run([store] { return loadOrCreateId(store); });
    const QString id = co_await std::move(lookup);
    // The id is cached only after the lookup returns; when the lookup throws, the error propagates
    // and nothing is cached.
    state->id = id;
    co_return id;
}

QCoro::Task<DeviceDescription> DeviceInfoService::collect() {
    co_return describeHost();
}

DeviceDescription DeviceInfoService::describeHost() {
    // "1.4.2+37" is version 1.4.2, build 37.
    const QString version = QCoreApplication::applicationVersion();
    const qsizetype plus = version.indexOf(QLatin1Char('+'));

    DeviceDescription d;
    d.platform = QStringLiteral("linux");
    // Without a '+', the whole text is the app version and the build number stays empty.
    d.appVersion = plus < 0 ? version : version.left(plus);
    d.buildNumber = plus < 0 ? QString() : version.mid(plus + 1);
    d.model = firstLineOf(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (d.model.isEmpty()) {
        // When DMI has no product name, the OS product type is used.
        d.model = QSysInfo::productType();
    }
    d.hostName = QSysInfo::machineHostName();
    d.computerName = prettyHostName();
    if (d.computerName.isEmpty()) {
        // When machine-info has no friendly name, the host name is used instead.
        d.computerName = d.hostName;
    }
    d.osVersion = QSysInfo::prettyProductName();
    d.arch = QSysInfo::currentCpuArchitecture();
    return d;
}
