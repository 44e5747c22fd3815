// Proposed additions to tests/foundation/logger_test.cpp (same fixture).
#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "data/logger/logger_repository.h"

namespace {

TEST(LoggerTime, IsoTimeIsTheWallClockOfTheGivenTime) {
    // QTimeZone(3600) is a fixed offset one hour east of UTC.
    const QDateTime plusOne(QDate(2024, 3, 1), QTime(10, 5, 7, 9), QTimeZone(3600));
    // isoTime prints the wall-clock fields of the time as given, with no offset. The +1 h time
    // reads 10:05 and the same instant in UTC reads 09:05. Milliseconds are padded to three digits
    // (9 gives 009), and an invalid QDateTime gives an empty string.
    EXPECT_EQ(LoggerRepository::isoTime(plusOne), QStringLiteral("2024-03-01T10:05:07.009"));
    EXPECT_EQ(LoggerRepository::isoTime(plusOne.toUTC()), QStringLiteral("2024-03-01T09:05:07.009"));
    EXPECT_EQ(LoggerRepository::isoTime(QDateTime()), QString());
}

// A zone with a quarter-hour offset shows a line stamped in UTC or with the offset twice.
TEST(LoggerTime, LinesCarryTheLocalTimeOfTheCall) {
    // TZ is saved here and restored below so later tests keep the machine's zone. tzset makes the
    // C library read the variable again.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Asia/Kathmandu");
    tzset();
    QString line;
    QDateTime before;
    QDateTime after;
    // A thread of its own starts with no remembered zone offset.
    std::thread([&] {
        LoggerRepository::instance().setSink([&](const QString &text) { line = text; });
        before = QDateTime::currentDateTime();
        LoggerRepository::instance().info(QStringLiteral("now"));
        after = QDateTime::currentDateTime();
        LoggerRepository::instance().resetSink();
    }).join();
    if (previous.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", previous);
    }
    tzset();

    // open points at the "[" of the stamp, so mid(open + 1, 23) takes the 23 characters of
    // yyyy-MM-ddTHH:mm:ss.zzz.
    const qsizetype open = line.indexOf(QStringLiteral(" [")) + 1;
    const QString stamp = line.mid(open + 1, 23);
    const QDateTime parsed = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    ASSERT_TRUE(parsed.isValid()) << line.toStdString();
    // Built from date and time alone, these are local times like the parsed stamp, so wall clocks
    // are compared. One millisecond of slack on each side covers rounding.
    const QDateTime wallBefore(before.date(), before.time());
    const QDateTime wallAfter(after.date(), after.time());
    EXPECT_LE(wallBefore.addMSecs(-1), parsed) << stamp.toStdString();
    EXPECT_LE(parsed, wallAfter.addMSecs(1)) << stamp.toStdString();
}

}  // namespace
