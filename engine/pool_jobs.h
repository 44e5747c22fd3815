#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <utility>

#include "engine/handed_over.h"

namespace engine {

// Slow work off the application's thread (decoding a picture, say) and its result back to
// it. Both hops go through Qt's locks, so each is told to ThreadSanitizer (`HandedOver`).

// Runs `job` on a thread of Qt's global pool.
template <typename F>
void runOnPool(F job) {
    QThreadPool::globalInstance()->start(HandedOver(std::move(job)));
}

// Runs `call` on the application's thread, from any thread. What it touches may be gone by
// then: it holds a QPointer and checks it.
template <typename F>
void runOnAppThread(F call) {
    QMetaObject::invokeMethod(qApp, HandedOver(std::move(call)), Qt::QueuedConnection);
}

}  // namespace engine
