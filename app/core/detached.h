#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>

#include "core/core_log.h"

// Starts a task that nobody awaits. Whatever it throws is logged under `what` and
// never reaches the event loop.
namespace Detached {

template <typename T>
QCoro::Task<void> guard(QCoro::Task<T> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        CoreLog::error(what + QStringLiteral(" failed"), QString::fromUtf8(e.what()));
    } catch (...) {
        CoreLog::error(what + QStringLiteral(" failed"), QStringLiteral("unknown error"));
    }
}

template <typename T>
void run(QCoro::Task<T> task, const QString &what) {
    guard<T>(std::move(task), what);
}

}  // namespace Detached
