/*
 * Floods DebugPrint with 200,000 lines, checking after each one that its pending buffer stays
 * within kMaxPendingChars, then waits for the buffer to drain. The last line written is a notice
 * carrying the dropped count.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "engine/debug_print.h"
#include "event_loop.h"

namespace {

TEST(DebugPrint, AFloodIsBoundedAndTheDropIsCountedInOrder) {
    QStringList written;
    DebugPrint::setSink([&](const QString &line) { written.append(line); });
    constexpr int kLines = 200'000;
    for (int i = 0; i < kLines; ++i) {
        DebugPrint::print(QStringLiteral("[Agent] refused command %1").arg(i));
        ASSERT_LE(DebugPrint::pendingChars(), DebugPrint::kMaxPendingChars);
    }
    ASSERT_TRUE(testing_support::waitUntil([] { return DebugPrint::pendingChars() == 0; }, std::chrono::seconds(20)));
    DebugPrint::setSink({});

    ASSERT_GE(written.size(), 2);
    const QString notice = written.last();
    ASSERT_TRUE(notice.startsWith(QStringLiteral("[DebugPrint] "))) << notice.toStdString();
    // Takes the second space-separated word, e.g. "[DebugPrint] 1234 ..." gives 1234.
    const qint64 dropped = notice.section(QLatin1Char(' '), 1, 1).toLongLong();
    // Every line is either written, in the order printed, or counted as dropped.
    const QStringList kept = written.mid(0, written.size() - 1);
    EXPECT_EQ(kept.size() + dropped, kLines);
    // Kept lines must be commands 0 to kept.size()-1, so every drop comes after the last line
    // kept.
    for (int i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i], QStringLiteral("[Agent] refused command %1").arg(i));
    }
}

}  // namespace
