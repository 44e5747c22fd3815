#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "blocs/chat/time_util.h"

namespace {

using namespace std::chrono_literals;

TEST(TimeUtil, StoppingALabelThatWasNeverStartedNamesTheLabel) {
    try {
        TimeUtil::stop(QStringLiteral("fetchMessages"));
        FAIL() << "no error";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "Timer 'fetchMessages' was never started");
    }
}

TEST(TimeUtil, ALaterStartReplacesTheLabelsStopwatchSoASecondStopFails) {
    TimeUtil::start(QStringLiteral("twice"));
    TimeUtil::start(QStringLiteral("twice"));
    EXPECT_GE(TimeUtil::stop(QStringLiteral("twice")), 0ms);
    EXPECT_THROW(TimeUtil::stop(QStringLiteral("twice")), std::logic_error);
}

TEST(TimeUtil, OverlappingStopwatchesUnderOneLabelEachTimeTheirOwnWork) {
    const TimeUtil::Stopwatch first(QStringLiteral("fetchMessages"));
    std::this_thread::sleep_for(30ms);
    const TimeUtil::Stopwatch second(QStringLiteral("fetchMessages"));
    const auto secondTime = second.stop();
    const auto firstTime = first.stop();
    EXPECT_GE(firstTime, 30ms);
    EXPECT_LE(secondTime, firstTime);
    // The table under the same label is untouched by either.
    EXPECT_THROW(TimeUtil::stop(QStringLiteral("fetchMessages")), std::logic_error);
}

}  // namespace
