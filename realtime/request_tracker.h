#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>

namespace realtime {

// Commands waiting for their reply: gives each an id and reports the ones
// whose reply did not come before the deadline. Every request has the same
// time-out, so deadlines come in insertion order and one timer serves all.
class RequestTracker : public QObject {
    Q_OBJECT
public:
    enum class Kind { Connect, Subscribe, Unsubscribe, Refresh, SubRefresh };
    struct Request {
        Kind kind = Kind::Connect;
        QString channel;         // for channel requests
        quint64 generation = 0;  // the subscription attempt it belongs to
    };

    explicit RequestTracker(std::chrono::milliseconds timeout, QObject *parent = nullptr);

    quint32 add(Request request);
    std::optional<Request> take(quint32 id);
    void clear();
    bool isEmpty() const { return pending_.isEmpty(); }

Q_SIGNALS:
    void timedOut(quint32 id, const realtime::RequestTracker::Request &request);

private:
    void arm();
    void expire();

    std::chrono::milliseconds timeout_;
    quint32 nextId_ = 1;
    QHash<quint32, Request> pending_;
    std::deque<std::pair<QDeadlineTimer, quint32>> order_;
    QTimer timer_;
};

}  // namespace realtime
