#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

#include "completion/single_flight.h"

class SecureKvStorage;

// What the backend is told about this machine.
struct DeviceDescription {
    QString platform;
    QString appVersion;
    QString buildNumber;
    QString model;
    QString computerName;
    QString hostName;
    QString osVersion;
    QString arch;

    // Keys and values in the order the backend documents them.
    QList<std::pair<QString, QString>> entries() const;
    QVariantMap toMap() const;
};

// The persistent device id (a random UUID kept in the keychain) and the machine's
// description. Use on the GUI thread.
class DeviceInfoService {
public:
    static constexpr const char *kDeviceIdKey = "velmora_device_uuid";

    // Without a store, one is built on first use with MacKeychainMode::macOptions().
    explicit DeviceInfoService(std::shared_ptr<SecureKvStorage> store = {});

    // The stored id, or a new version-4 UUID stored first when none (or an empty one) is
    // kept. Concurrent first calls share one lookup, so they all get the same id; the id
    // is then remembered for the life of this object. Keychain errors propagate.
    // A stored id is used only as a UUID's text: NUL padding and surrounding white space
    // are dropped (and the keychain item rewritten clean); anything else is replaced by a
    // new id. So no id with control bytes reaches a log line, the backend or the keychain.
    QCoro::Task<QString> getDeviceId();

    // The id in `stored` (up to its first NUL, trimmed) when that is a UUID's 36-character
    // text; otherwise nothing.
    static std::optional<QString> usableDeviceId(const QString &stored);

    QCoro::Task<DeviceDescription> collect();

    // The description from this process and host, without waiting.
    static DeviceDescription describeHost();

private:
    struct State {
        std::shared_ptr<SecureKvStorage> store;
        std::optional<QString> id;
        SingleFlight<QString> lookup;
    };
    std::shared_ptr<State> state_;
};
