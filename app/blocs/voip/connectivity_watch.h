#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "blocs/voip/connectivity_source.h"

// Watches the connection kinds for the call engine. Changes settle for 800 ms before they
// count; the first settled result is only the baseline; a result equal to the previous
// one as a set changes nothing. A real change is handed to `onChange` with whether the
// new results hold a transport a call can run on ("mobile", "wifi", "ethernet").
class ConnectivityWatch : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(bool hasCallTransport)>;
    using Logger = std::function<void(const QString &message)>;

    static constexpr int kDebounceMs = 800;

    ConnectivityWatch(std::shared_ptr<ConnectivitySource> source, ChangeHandler onChange, Logger info, Logger error,
                      QObject *parent = nullptr);

    // Reads the current results and starts watching. A platform that cannot tell is
    // logged and leaves the watch off.
    QCoro::Task<void> start();
    void stop();

    bool isWatching() const { return subscribed_; }
    QStringList lastResults() const { return last_; }

private:
    void feed(const QStringList &results);
    void apply();

    std::shared_ptr<ConnectivitySource> source_;
    ChangeHandler onChange_;
    Logger info_;
    Logger error_;
    QTimer debounce_;
    std::optional<QStringList> pending_;
    QStringList last_{QStringLiteral("none")};
    bool baselineRecorded_ = false;
    bool subscribed_ = false;
    QMetaObject::Connection subscription_;
};
