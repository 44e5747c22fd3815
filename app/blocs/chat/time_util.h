#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>

// Named stopwatches for timing log lines ("fetchMessages took 12 ms").
namespace TimeUtil {

// Starts a stopwatch under the label in the process-wide table, replacing any earlier one.
void start(const QString &label);
// Stops and forgets the label's stopwatch, logs the time at debug level and returns it.
// Throws std::logic_error when the label has no stopwatch.
std::chrono::milliseconds stop(const QString &label);

// A stopwatch its owner keeps, logged like the table's: work that may overlap other work
// under the same label (two page fetches) times itself without stopping the other's.
class Stopwatch {
public:
    explicit Stopwatch(QString label);

    // Logs the time at debug level and returns it.
    std::chrono::milliseconds stop() const;

private:
    QString label_;
    QElapsedTimer timer_;
};

}  // namespace TimeUtil
