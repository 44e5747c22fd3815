/*
 * Checks the lines LoggerRepository builds and where they go. The fixture points the shared
 * singleton's sink at a list, so each test reads exactly what was logged, and restores the default
 * sink afterwards. A styled line is a colour escape, an emoji, a millisecond ISO timestamp in
 * brackets, the logger's name, the level, an optional bracketed tag, the message, optional Error
 * and StackTrace sections on their own lines, then the reset code. A sink set with false gets the
 * same line without escapes or emoji. isStyledConsole is checked against a pipe, /dev/null and a
 * pseudo-terminal.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "data/logger/logger_repository.h"

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so the sink is only valid while this fixture lives.
        LoggerRepository::instance().setSink([this](const QString &line) { lines.append(line); });
    }
    // TearDown also runs after a failed ASSERT, so a later test never writes into the list of a
    // destroyed fixture.
    void TearDown() override { LoggerRepository::instance().resetSink(); }

    QStringList lines;
};

// The escape character, 27, begins every ANSI colour sequence, so "\x1b[31m" is built here as kEsc
// + "[31m".
const QString kEsc = QString(QChar(27));

TEST_F(LoggerTest, InfoLineHasColourEmojiTimeNameLevelTagAndReset) {
    // The second argument is the tag, printed in brackets between the level and the message.
    LoggerRepository::instance().info(QStringLiteral("hello"), QStringLiteral("DioClient"));
    ASSERT_EQ(lines.size(), 1);
    // The emoji's width makes the formatter undecided here.
    // clang-format off
    const QRegularExpression shape(
        QStringLiteral("^\\x1b\\[36mℹ️ \\[\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] \\[velmora\\] INFO: "
                       "\\[DioClient\\] hello\\x1b\\[0m$"));
    // clang-format on
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST_F(LoggerTest, DebugIsBelowThresholdAtEveryLevel) {
    auto &logger = LoggerRepository::instance();
    // Every DebugLevel, including the one used by default, falls below the threshold, so the sink
    // gets nothing.
    logger.debug(QStringLiteral("a"), DebugLevel::fine);
    logger.debug(QStringLiteral("b"), DebugLevel::finer);
    logger.debug(QStringLiteral("c"));
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(LoggerTest, ErrorSectionsAppearOnlyWhenGiven) {
    auto &logger = LoggerRepository::instance();
    // Errors print as SEVERE in red (31). "Error: E1" follows on its own line only when an error
    // is given, and "StackTrace:" only when a trace is.
    logger.error(QStringLiteral("boom"), QStringLiteral("E1"));
    logger.error(QStringLiteral("plain"));
    logger.error(QStringLiteral("traced"), QStringLiteral("E2"), QStringLiteral("#0 main"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(kEsc + QStringLiteral("[31m❌ [")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("SEVERE: boom\nError: E1") + kEsc + QStringLiteral("[0m")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("StackTrace")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("SEVERE: plain") + kEsc + QStringLiteral("[0m")));
    EXPECT_TRUE(
        lines[2].endsWith(QStringLiteral("traced\nError: E2\nStackTrace:\n#0 main") + kEsc + QStringLiteral("[0m")));
}

TEST_F(LoggerTest, TagsAndLevelsTable) {
    auto &logger = LoggerRepository::instance();
    // An empty tag still prints its brackets, as "[]".
    logger.info(QStringLiteral("m"), QString());
    logger.warning(QStringLiteral("w"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("INFO: [] m")));
    EXPECT_TRUE(lines[1].startsWith(kEsc + QStringLiteral("[33m⚠️ [")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("] WARNING: w")));

    // A level outside the table prints with the reset code and no emoji.
    LogRecord config{
        LogLevel::config, QStringLiteral("c"), QStringLiteral("velmora"), QDateTime::currentDateTime(), {}, {}};
    // formatLine is static and takes a whole LogRecord, so a level that no public method emits can
    // be checked. Config is not in the table, so the line opens with the reset code and then the
    // space that would follow an emoji.
    const QString line = LoggerRepository::formatLine(config);
    EXPECT_TRUE(line.startsWith(kEsc + QStringLiteral("[0m [")));
    EXPECT_TRUE(line.contains(QStringLiteral("CONFIG: c")));
}

TEST_F(LoggerTest, PlainConsoleLineHasNoColourCodeOrEmoji) {
    // The second argument false asks for plain lines, which begin right at the timestamp. This
    // call replaces the fixture's sink, and TearDown still resets it.
    LoggerRepository::instance().setSink([this](const QString &line) { lines.append(line); }, false);
    // The fourth argument is the tag. std::nullopt leaves out the stack trace, so the line ends
    // after "Error: E1".
    LoggerRepository::instance().error(QStringLiteral("boom"), QStringLiteral("E1"), std::nullopt, QStringLiteral("T"));
    ASSERT_EQ(lines.size(), 1);
    const QRegularExpression shape(QStringLiteral(
        "^\\[\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] \\[velmora\\] SEVERE: \\[T\\] boom\nError: E1$"));
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST(LoggerConsole, OnlyATerminalGetsStyledLines) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // A pipe is not a terminal, so it gets plain lines.
    EXPECT_FALSE(LoggerRepository::isStyledConsole(pipeEnds[1]));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    const int file = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(LoggerRepository::isStyledConsole(file));
    ::close(file);

    // A pseudo-terminal pair gives a real terminal descriptor without needing one attached to the
    // test. grantpt and unlockpt must succeed before the side named by ptsname can be opened.
    // O_NOCTTY keeps either end from becoming the process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    EXPECT_TRUE(LoggerRepository::isStyledConsole(terminal));
    ::close(terminal);
    ::close(master);
}

}  // namespace
