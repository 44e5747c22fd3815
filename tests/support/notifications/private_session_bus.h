#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A D-Bus session bus of the test's own (dbus-daemon), stopped with the object. Its
// configuration names no service folders, so nothing on it is started on demand: only
// the services a test registers exist.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    // The value for DBUS_SESSION_BUS_ADDRESS.
    const QString &address() const { return address_; }
    // A new connection to this bus under a unique connection name.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
