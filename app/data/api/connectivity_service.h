#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QNetworkInformation;

// The system's network information with its reachability backend, loaded once per
// process on first use; null when no backend loads (or before the application exists).
QNetworkInformation *systemNetworkInformation();

// Whether the machine has a network connection at all. The HTTP client refuses to send
// while it has none; a check that cannot tell counts as connected.
class ConnectivityService {
public:
    virtual ~ConnectivityService() = default;
    virtual QCoro::Task<bool> hasLocalNetwork() = 0;
    // Whether a request to this base URL may go; by default, whether there is a network.
    virtual QCoro::Task<bool> mayReach(const QString &baseUrl);

    // The system's view (QNetworkInformation); connected when no backend is available.
    // A loopback base URL (the local simulator) needs no network interface.
    static std::shared_ptr<ConnectivityService> system();
    // A probe that answers from a function (tests, tools). An exception thrown by the
    // function counts as connected, as a failing system query does.
    static std::shared_ptr<ConnectivityService> fromFunction(std::function<bool()> probe);
};
