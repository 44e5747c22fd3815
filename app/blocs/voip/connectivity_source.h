#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>

// The machine's connection kinds as a list of results: "wifi", "ethernet", "mobile",
// "vpn", "bluetooth", "other", or the single result "none".
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The current results. Throws ConnectivityUnavailable when the platform cannot tell.
    virtual QCoro::Task<QStringList> current() = 0;

    // The system's network information (NetworkManager through Qt).
    static std::shared_ptr<ConnectivitySource> system();

Q_SIGNALS:
    void changed(const QStringList &results);
};

class ConnectivityUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
