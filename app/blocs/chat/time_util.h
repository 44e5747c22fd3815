#pragma once

#include <QString>

#include <chrono>

// Named stopwatches for timing log lines ("fetchMessages took 12 ms").
namespace TimeUtil {

// Starts a stopwatch under the label, replacing any earlier one.
void start(const QString &label);
// Stops and forgets the label's stopwatch, logs the time at debug level and returns it.
// Throws std::logic_error when the label has no stopwatch.
std::chrono::milliseconds stop(const QString &label);

}  // namespace TimeUtil
