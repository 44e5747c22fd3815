#include "blocs/chat/time_util.h"

#include <QElapsedTimer>
#include <QHash>

#include <stdexcept>

#include "data/logger/logger_repository.h"

namespace TimeUtil {

namespace {
QHash<QString, QElapsedTimer> &stopwatches() {
    static QHash<QString, QElapsedTimer> watches;
    return watches;
}
}  // namespace

void start(const QString &label) {
    QElapsedTimer timer;
    timer.start();
    stopwatches().insert(label, timer);
}

std::chrono::milliseconds stop(const QString &label) {
    const auto found = stopwatches().constFind(label);
    if (found == stopwatches().cend()) {
        throw std::logic_error("Timer '" + label.toStdString() + "' was never started");
    }
    const std::chrono::milliseconds elapsed(found->elapsed());
    stopwatches().erase(found);
    LoggerRepository::instance().debug(label + QStringLiteral(" took ") + QString::number(elapsed.count()) +
                                       QStringLiteral(" ms"));
    return elapsed;
}

}  // namespace TimeUtil
