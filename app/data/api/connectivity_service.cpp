#include "data/api/connectivity_service.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QUrl>

QNetworkInformation *systemNetworkInformation() {
    if (QCoreApplication::instance() == nullptr) {
        return nullptr;
    }
    // Loading is tried once: a machine without a backend does not get asked again.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded ? QNetworkInformation::instance() : nullptr;
}

namespace {

class SystemConnectivity final : public ConnectivityService {
public:
    QCoro::Task<bool> hasLocalNetwork() override {
        QNetworkInformation *info = systemNetworkInformation();
        if (info == nullptr) {
            co_return true;
        }
        // Local, site and online all mean an interface is up; unknown cannot tell.
        co_return info->reachability() != QNetworkInformation::Reachability::Disconnected;
    }

    QCoro::Task<bool> mayReach(const QString &baseUrl) override {
        const QHostAddress host(QUrl(baseUrl).host());
        if (host.isLoopback() || QUrl(baseUrl).host() == u"localhost") {
            co_return true;
        }
        co_return co_await hasLocalNetwork();
    }
};

class FunctionConnectivity final : public ConnectivityService {
public:
    explicit FunctionConnectivity(std::function<bool()> probe) : probe_(std::move(probe)) {}

    QCoro::Task<bool> hasLocalNetwork() override {
        try {
            co_return !probe_ || probe_();
        } catch (...) {
            co_return true;
        }
    }

private:
    std::function<bool()> probe_;
};

}  // namespace

QCoro::Task<bool> ConnectivityService::mayReach(const QString &baseUrl) {
    Q_UNUSED(baseUrl);
    co_return co_await hasLocalNetwork();
}

std::shared_ptr<ConnectivityService> ConnectivityService::system() {
    return std::make_shared<SystemConnectivity>();
}

std::shared_ptr<ConnectivityService> ConnectivityService::fromFunction(std::function<bool()> probe) {
    return std::make_shared<FunctionConnectivity>(std::move(probe));
}
