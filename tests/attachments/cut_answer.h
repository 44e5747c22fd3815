#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <functional>

#include "event_loop.h"
#include "fake_backend.h"

// Serves the file `name` cut after `sent` bytes in the timing where Qt reports no error (see
// FakeBackend::cutAnswerAhead): `warmUp` fetches something through the client under test,
// which keeps its connection to the backend open; the cut answer goes out on that connection
// ahead of the next request; and the client's network thread is given a moment to see the
// answer arrive while it has no request. (Had it first met the answer after sending its
// request, Qt would read it as any other answer, and report the cut.)
inline void answerCutAhead(FakeBackend &backend, const QString &name, qsizetype sent,
                           const std::function<void()> &warmUp) {
    warmUp();
    ASSERT_GE(backend.cutAnswerAhead(name, sent), 1) << "the client kept no connection open";
    testing_support::spin(std::chrono::milliseconds(100));
}
