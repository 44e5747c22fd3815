#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus session bus of the test's own (dbus-daemon), stopped with the object.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    bool isRunning() const { return !address_.isEmpty(); }
    const QString &address() const { return address_; }
    // A new connection to this bus under a unique name.
    QDBusConnection connect(const QString &name);

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
