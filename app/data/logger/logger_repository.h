#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

enum class DebugLevel { fine, finer, finest };

// Numeric levels of the hierarchical logging facility the log lines are named after.
enum class LogLevel : int {
    finest = 300,
    finer = 400,
    fine = 500,
    config = 700,
    info = 800,
    warning = 900,
    severe = 1000,
    shout = 1200,
};

struct LogRecord {
    LogLevel level = LogLevel::info;
    QString message;
    QString loggerName;
    QDateTime time;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
};

// The one logger of the application logic: named "velmora", threshold INFO, one
// console line per record. The level's colour code and emoji lead the line only when
// the console is a terminal: a file or a pipe gets plain text.
class LoggerRepository {
public:
    using Sink = std::function<void(const QString &line)>;

    static LoggerRepository &instance();

    void debug(const QString &message, DebugLevel level = DebugLevel::finest,
               const std::optional<QString> &tag = std::nullopt);
    void info(const QString &message, const std::optional<QString> &tag = std::nullopt);
    void warning(const QString &message);
    void error(const QString &message, const std::optional<QString> &error = std::nullopt,
               const std::optional<QString> &stackTrace = std::nullopt,
               const std::optional<QString> &tag = std::nullopt);

    // Delivers a record as the logging facility would (threshold applied).
    void log(const LogRecord &record);
    static bool accepts(LogLevel level);

    // Now, as local wall-clock time. The zone offset is looked up once per minute of
    // the clock, not per line: the zone lookup costs more than the rest of a line.
    static QDateTime localNow();

    static QString levelName(LogLevel level);
    // `styled`: with the level's colour code and emoji in front and the reset code at the end.
    static QString formatLine(const LogRecord &record, bool styled = true);
    // Whether lines written to this file descriptor get colour codes and emoji.
    static bool isStyledConsole(int fileDescriptor);
    static QString isoTime(const QDateTime &time);

    // Tests capture lines here (styled unless told otherwise); the default writes to
    // standard output, styled when that is a terminal.
    void setSink(Sink sink, bool styled = true);
    void resetSink();

private:
    LoggerRepository();
    static QString format(const QString &message, const std::optional<QString> &tag);
    // Builds and delivers a record only when the threshold and a sink take it.
    void deliver(LogLevel level, const QString &message, const std::optional<QString> &tag,
                 const std::optional<QString> &error = std::nullopt,
                 const std::optional<QString> &stackTrace = std::nullopt);

    Sink sink_;
    bool styled_ = true;
};
