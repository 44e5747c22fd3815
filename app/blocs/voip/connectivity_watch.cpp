/*
 * Turns connection-kind lists from a ConnectivitySource into settled decisions for the call
 * engine. start reads the current list once and then subscribes to the source's changed signal.
 * Both that first read and every later change go through feed, which keeps only the newest list
 * and restarts the single-shot timer, so apply runs once after a quiet interval. stop cancels the
 * timer, drops the pending list and unsubscribes, but keeps last_ and the baseline flag. After a
 * later start, the first list is therefore compared with last_ rather than taken as a baseline.
 */
#include "blocs/voip/connectivity_watch.h"

#include <QSet>

ConnectivityWatch::ConnectivityWatch(std::shared_ptr<ConnectivitySource> source, ChangeHandler onChange, Logger info,
                                     Logger error, QObject *parent)
    : QObject(parent),
      source_(std::move(source)),
      onChange_(std::move(onChange)),
      info_(std::move(info)),
      error_(std::move(error)) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, &ConnectivityWatch::apply);
}

QCoro::Task<void> ConnectivityWatch::start() {
    QPointer<ConnectivityWatch> self(this);
    // The local copy keeps the source alive across the await even if this watch and its source_
    // member are destroyed meanwhile.
    const std::shared_ptr<ConnectivitySource> source = source_;
    QStringList results;
    QString failure;
    try {
        results = co_await source->current();
    } catch (const ConnectivityUnavailable &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) {
        co_return;
    }
    // A failed read returns before subscribing, so isWatching stays false.
    if (!failure.isNull()) {
        error_(QStringLiteral("Couldn't check connectivity status: ") + failure);
        co_return;
    }
    // Guards against a second start connecting the signal twice.
    if (!subscribed_) {
        subscription_ = connect(source.get(), &ConnectivitySource::changed, this, &ConnectivityWatch::feed);
        subscribed_ = true;
    }
    // The initial read takes the same debounced path; if a change arrives within the interval, it
    // replaces this list.
    feed(results);
}

void ConnectivityWatch::stop() {
    debounce_.stop();
    pending_.reset();
    if (subscribed_) {
        disconnect(subscription_);
        subscribed_ = false;
    }
}

void ConnectivityWatch::feed(const QStringList &results) {
    pending_ = results;
    debounce_.start();
}

void ConnectivityWatch::apply() {
    if (!pending_) {
        return;
    }
    const QStringList previous = last_;
    last_ = *pending_;
    pending_.reset();
    info_(QStringLiteral("Connectivity status changed: [") + last_.join(QStringLiteral(", ")) + QLatin1Char(']'));
    if (!baselineRecorded_) {
        baselineRecorded_ = true;
        info_(QStringLiteral("Initial connectivity state recorded, skipping spurious reconnect"));
        return;
    }
    const QSet<QString> before(previous.cbegin(), previous.cend());
    const QSet<QString> after(last_.cbegin(), last_.cend());
    // Compared by size and by set: ["wifi","mobile"] then ["mobile","wifi"] counts as unchanged,
    // while ["wifi"] then ["wifi","wifi"] counts as a change because the sizes differ.
    if (previous.size() == last_.size() && before.contains(after)) {
        info_(QStringLiteral("Connectivity unchanged, skipping reconnect"));
        return;
    }
    // For example, ["none"] (the initial last_) gives false, and ["none","wifi"] gives true.
    const bool hasCallTransport = last_.contains(QStringLiteral("mobile")) || last_.contains(QStringLiteral("wifi")) ||
                                  last_.contains(QStringLiteral("ethernet"));
    onChange_(hasCallTransport);
}
