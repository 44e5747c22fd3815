#include "blocs/chat/time_util.h"

#include <QHash>

#include <stdexcept>

#include "data/logger/logger_repository.h"

namespace TimeUtil {

namespace {
QHash<QString, Stopwatch> &stopwatches() {
    static QHash<QString, Stopwatch> watches;
    return watches;
}
}  // namespace

Stopwatch::Stopwatch(QString label) : label_(std::move(label)) {
    timer_.start();
}

std::chrono::milliseconds Stopwatch::stop() const {
    const std::chrono::milliseconds elapsed(timer_.elapsed());
    LoggerRepository::instance().debug(label_ + QStringLiteral(" took ") + QString::number(elapsed.count()) +
                                       QStringLiteral(" ms"));
    return elapsed;
}

void start(const QString &label) {
    stopwatches().insert(label, Stopwatch(label));
}

std::chrono::milliseconds stop(const QString &label) {
    const auto found = stopwatches().constFind(label);
    if (found == stopwatches().cend()) {
        throw std::logic_error("Timer '" + label.toStdString() + "' was never started");
    }
    const Stopwatch watch = *found;
    stopwatches().erase(found);
    return watch.stop();
}

}  // namespace TimeUtil
