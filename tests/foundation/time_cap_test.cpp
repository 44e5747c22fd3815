/*
 * Tests TimeCap::within, which awaits a task for at most a cap. The result comes back as an
 * optional, or as a bool for a void task: empty or false when the cap strikes first. An exception
 * is rethrown only if it arrives before the cap, and the task keeps running after the cap.
 * Detached::run is checked to log a task's failure instead of throwing. valueAfter and failAfter
 * are timed tasks built on QCoro::sleepFor.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>

#include <stdexcept>

#include "core/detached.h"
#include "core/time_cap.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"

using namespace std::chrono_literals;
using testing_support::await;

namespace {

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value, bool *done = nullptr) {
    co_await QCoro::sleepFor(delay);
    if (done)
        *done = true;
    co_return value;
}

QCoro::Task<void> failAfter(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("broken");
}

TEST(TimeCap, ResultArrivesBeforeCap) {
    EXPECT_EQ(await(TimeCap::within(valueAfter(10ms, 7), 2s)), std::optional<int>(7));
}

TEST(TimeCap, CapStopsWaitingButWorkGoesOn) {
    bool done = false;
    // The 300 ms work loses to the 20 ms cap, so the result is nullopt while done is still false.
    // The work then finishes on its own.
    EXPECT_EQ(await(TimeCap::within(valueAfter(300ms, 7, &done), 20ms)), std::nullopt);
    EXPECT_FALSE(done);
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }, 5s));
}

TEST(TimeCap, ErrorBeforeCapIsRethrown) {
    EXPECT_THROW(await(TimeCap::within(failAfter(5ms), 2s)), std::runtime_error);
}

TEST(TimeCap, ErrorAfterCapIsDropped) {
    EXPECT_FALSE(await(TimeCap::within(failAfter(100ms), 10ms)));
    // The 200 ms spin lets the 100 ms failure happen after the cap. The test passes only if that
    // failure goes nowhere.
    testing_support::spin(200ms);  // the late failure must not reach the event loop
}

TEST(TimeCap, TaskThatFinishedSynchronouslyCounts) {
    auto immediate = []() -> QCoro::Task<void> { co_return; };
    // A task that ends before it ever suspends still counts as arriving within the cap, giving
    // true.
    EXPECT_TRUE(await(TimeCap::within(immediate(), 1s)));
}

TEST(Detached, FailureIsLoggedNotThrown) {
    QStringList lines;
    LoggerRepository::instance().setSink([&](const QString &line) { lines.append(line); });
    // The name "sync" becomes the message, logged as "sync failed" with the exception's text under
    // Error.
    Detached::run(failAfter(1ms), QStringLiteral("sync"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !lines.isEmpty(); }, 5s));
    LoggerRepository::instance().resetSink();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("sync failed\nError: broken")));
}

}  // namespace
