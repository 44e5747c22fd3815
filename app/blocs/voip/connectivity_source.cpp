/*
 * Maps Qt's QNetworkInformation to the source's result words. The system source looks up the
 * backend on each current(), throws when there is none, and subscribes to its changes once,
 * emitting the mapped list on every change.
 */
#include "blocs/voip/connectivity_source.h"

#include <QNetworkInformation>

#include "data/api/connectivity_service.h"

namespace {

QStringList resultsOf(const QNetworkInformation &info) {
    // Disconnected wins over any transport medium.
    if (info.reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {QStringLiteral("none")};
    }
    switch (info.transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {QStringLiteral("ethernet")};
        case QNetworkInformation::TransportMedium::WiFi:
            return {QStringLiteral("wifi")};
        case QNetworkInformation::TransportMedium::Cellular:
            return {QStringLiteral("mobile")};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {QStringLiteral("bluetooth")};
        case QNetworkInformation::TransportMedium::Unknown:
            break;
    }
    // An unknown medium maps to "none" when reachability is also unknown, and to "other"
    // otherwise.
    return {info.reachability() == QNetworkInformation::Reachability::Unknown ? QStringLiteral("none")
                                                                              : QStringLiteral("other")};
}

class SystemConnectivitySource final : public ConnectivitySource {
public:
    QCoro::Task<QStringList> current() override {
        QNetworkInformation *info = load();
        if (info == nullptr) {
            throw ConnectivityUnavailable("no network information backend");
        }
        co_return resultsOf(*info);
    }

private:
    QNetworkInformation *load() {
        QNetworkInformation *info = systemNetworkInformation();
        // subscribed_ keeps the two connections from being made again on later calls.
        if (info != nullptr && !subscribed_) {
            subscribed_ = true;
            // Both change signals emit the whole mapped list, not just the part that changed.
            const auto report = [this, info] { Q_EMIT changed(resultsOf(*info)); };
            connect(info, &QNetworkInformation::reachabilityChanged, this, report);
            connect(info, &QNetworkInformation::transportMediumChanged, this, report);
        }
        return info;
    }

    bool subscribed_ = false;
};

}  // namespace

std::shared_ptr<ConnectivitySource> ConnectivitySource::system() {
    return std::make_shared<SystemConnectivitySource>();
}
