#pragma once

#include <QByteArray>
#include <QTest>
#include <memory>
#include <ostream>

#include <qcoro/qcorotask.h>
#include <optional>
#include "engine/method_types.h"

namespace engine::testing {

// Generous: CI machines are loaded; a correct run finishes in milliseconds.
inline constexpr int eventTimeoutMs = 30000;

inline QByteArray hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await task;
}

// Runs the event loop until the task finishes or the deadline passes (then nullopt).
template <typename T>
std::optional<T> await(QCoro::Task<T> task, int timeoutMs = eventTimeoutMs) {
    auto out = std::make_shared<std::optional<T>>();
    storeResult(std::move(task), out);
    (void)QTest::qWaitFor([&] { return out->has_value(); }, timeoutMs);
    return *out;
}

template <typename Predicate>
bool waitUntil(Predicate predicate, int timeoutMs = eventTimeoutMs) {
    return QTest::qWaitFor(predicate, timeoutMs);
}

}  // namespace engine::testing

namespace engine {
// Readable failures in gtest.
inline void PrintTo(const MethodResponse &r, std::ostream *os) {
    const char *kinds[] = {"success", "error", "notImplemented"};
    *os << kinds[int(r.kind)] << "(" << r.value.toString().toStdString() << r.errorCode.toStdString() << " "
        << r.errorMessage.toStdString() << ")";
}
}  // namespace engine
