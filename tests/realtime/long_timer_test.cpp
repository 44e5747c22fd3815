#include "realtime/long_timer.h"
#include "event_loop.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

namespace {

using namespace std::chrono_literals;

// A wait longer than one step wakes and re-arms until its deadline, then fires once.
TEST(LongTimer, FiresOnceAtTheDeadlineAfterIntermediateWakes) {
    realtime::LongTimer timer(nullptr, 30ms);
    int fired = 0;
    QObject::connect(&timer, &realtime::LongTimer::timeout, [&fired] { ++fired; });
    QElapsedTimer clock;
    clock.start();
    timer.start(250ms);
    testing_support::spin(120ms);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer.isActive());
    EXPECT_LE(timer.remainingTime(), 130ms);

    ASSERT_TRUE(testing_support::waitUntil([&fired] { return fired > 0; }));
    EXPECT_GE(clock.elapsed(), 250);
    testing_support::spin(100ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());

    timer.start(250ms);
    timer.stop();
    testing_support::spin(300ms);
    EXPECT_EQ(fired, 1);
}

}  // namespace
