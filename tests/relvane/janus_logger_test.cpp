#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <thread>
#include <vector>

#include "relvane/core/janus_logger.h"

using relvane::JanusLogger;

namespace {

// GStreamer calls back on threads of its own, and those callbacks log.
TEST(JanusLoggerThreads, LinesLoggedFromSeveralThreadsAtOnceAllArriveWhole) {
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 2000;
    QStringList lines;  // not thread-safe itself: the logger must serialise its sink
    JanusLogger &logger = JanusLogger::instance();
    logger.setLevel(JanusLogger::Level::Finest);
    logger.setSink([&](JanusLogger::Level, const QString &line) { lines.append(line); });

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                logger.fine(QStringLiteral("thread %1 line %2").arg(t).arg(i));
            }
        });
    }
    // The level changes while they log, as a test harness or the application may.
    for (int i = 0; i < 100; ++i) {
        logger.setLevel(i % 2 == 0 ? JanusLogger::Level::Finest : JanusLogger::Level::Fine);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    logger.setSink({});
    logger.setLevel(JanusLogger::Level::Warning);

    ASSERT_EQ(lines.size(), kThreads * kLinesEach);
    static const QRegularExpression whole(QStringLiteral("^\\[FINE\\] JanusClient: thread \\d line \\d+$"));
    for (const QString &line : lines) {
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    }
}

}  // namespace
