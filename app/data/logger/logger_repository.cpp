#include "data/logger/logger_repository.h"

#include <QStringView>

#include <unistd.h>

#include <cstdio>
#include <limits>

#include "core/core_log.h"

namespace {

const QString kLoggerName = QStringLiteral("velmora");
constexpr LogLevel kThreshold = LogLevel::info;

void writeToStdout(const QString &line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Colour code and emoji in front of a line, by level name.
QString stylePrefix(const QString &levelName) {
    const QString esc = QString(QChar(27));
    if (levelName == u"SHOUT")
        return esc + QStringLiteral("[31m🚨");
    if (levelName == u"SEVERE")
        return esc + QStringLiteral("[31m❌");
    if (levelName == u"WARNING")
        return esc + QStringLiteral("[33m⚠️");
    if (levelName == u"INFO")
        return esc + QStringLiteral("[36mℹ️");
    if (levelName == u"FINE")
        return esc + QStringLiteral("[32m🐞");
    if (levelName == u"FINER")
        return esc + QStringLiteral("[90m🔍");
    if (levelName == u"FINEST")
        return esc + QStringLiteral("[37m🔍");
    return esc + QStringLiteral("[0m");
}

// The prefixes of every level, built once: a line costs no lookup or allocation for them.
const QString &cachedStylePrefix(LogLevel level) {
    static const struct Table {
        QString finest, finer, fine, config, info, warning, severe, shout;
    } table{
        stylePrefix(LoggerRepository::levelName(LogLevel::finest)),
        stylePrefix(LoggerRepository::levelName(LogLevel::finer)),
        stylePrefix(LoggerRepository::levelName(LogLevel::fine)),
        stylePrefix(LoggerRepository::levelName(LogLevel::config)),
        stylePrefix(LoggerRepository::levelName(LogLevel::info)),
        stylePrefix(LoggerRepository::levelName(LogLevel::warning)),
        stylePrefix(LoggerRepository::levelName(LogLevel::severe)),
        stylePrefix(LoggerRepository::levelName(LogLevel::shout)),
    };
    switch (level) {
        case LogLevel::finest:
            return table.finest;
        case LogLevel::finer:
            return table.finer;
        case LogLevel::fine:
            return table.fine;
        case LogLevel::config:
            return table.config;
        case LogLevel::info:
            return table.info;
        case LogLevel::warning:
            return table.warning;
        case LogLevel::severe:
            return table.severe;
        case LogLevel::shout:
            return table.shout;
    }
    static const QString other = stylePrefix(QString());
    return other;
}

void appendDigits(QString &out, int value, int width) {
    char16_t digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(QStringView(digits, width));
}

// yyyy-MM-ddTHH:mm:ss.zzz of the time's own wall clock, written digit by digit.
void appendIsoTime(QString &out, const QDateTime &time) {
    if (!time.isValid()) {
        return;
    }
    const QDate date = time.date();
    if (date.year() < 0 || date.year() > 9999) {
        out += time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        return;
    }
    const QTime clock = time.time();
    appendDigits(out, date.year(), 4);
    out += u'-';
    appendDigits(out, date.month(), 2);
    out += u'-';
    appendDigits(out, date.day(), 2);
    out += u'T';
    appendDigits(out, clock.hour(), 2);
    out += u':';
    appendDigits(out, clock.minute(), 2);
    out += u':';
    appendDigits(out, clock.second(), 2);
    out += u'.';
    appendDigits(out, clock.msec(), 3);
}

}  // namespace

// Core's background failures go to this logger from the start of the process.
[[maybe_unused]] const bool kReportsCoreFailures =
    (CoreLog::setReporter({
         [](const QString &message) { LoggerRepository::instance().warning(message); },
         [](const QString &message, const QString &detail) { LoggerRepository::instance().error(message, detail); },
     }),
     true);

LoggerRepository &LoggerRepository::instance() {
    static LoggerRepository logger;
    return logger;
}

LoggerRepository::LoggerRepository() {
    resetSink();
}

bool LoggerRepository::isStyledConsole(int fileDescriptor) {
    return ::isatty(fileDescriptor) == 1;
}

void LoggerRepository::setSink(Sink sink, bool styled) {
    sink_ = std::move(sink);
    styled_ = styled;
}

void LoggerRepository::resetSink() {
    sink_ = writeToStdout;
    styled_ = isStyledConsole(STDOUT_FILENO);
}

QString LoggerRepository::format(const QString &message, const std::optional<QString> &tag) {
    if (!tag) {
        return message;
    }
    return QStringLiteral("[") + *tag + QStringLiteral("] ") + message;
}

bool LoggerRepository::accepts(LogLevel level) {
    return static_cast<int>(level) >= static_cast<int>(kThreshold);
}

void LoggerRepository::deliver(LogLevel level, const QString &message, const std::optional<QString> &tag,
                               const std::optional<QString> &error, const std::optional<QString> &stackTrace) {
    if (!accepts(level) || !sink_) {
        return;
    }
    sink_(formatLine({level, format(message, tag), kLoggerName, localNow(), error, stackTrace}, styled_));
}

void LoggerRepository::debug(const QString &message, DebugLevel level, const std::optional<QString> &tag) {
    LogLevel recordLevel = LogLevel::finest;
    switch (level) {
        case DebugLevel::fine:
            recordLevel = LogLevel::fine;
            break;
        case DebugLevel::finer:
            recordLevel = LogLevel::finer;
            break;
        case DebugLevel::finest:
            recordLevel = LogLevel::finest;
            break;
    }
    deliver(recordLevel, message, tag);
}

void LoggerRepository::info(const QString &message, const std::optional<QString> &tag) {
    deliver(LogLevel::info, message, tag);
}

void LoggerRepository::warning(const QString &message) {
    deliver(LogLevel::warning, message, std::nullopt);
}

void LoggerRepository::error(const QString &message, const std::optional<QString> &error,
                             const std::optional<QString> &stackTrace, const std::optional<QString> &tag) {
    deliver(LogLevel::severe, message, tag, error, stackTrace);
}

void LoggerRepository::log(const LogRecord &record) {
    if (!accepts(record.level) || !sink_) {
        return;
    }
    sink_(formatLine(record, styled_));
}

QDateTime LoggerRepository::localNow() {
    struct ZoneOffset {
        qint64 minute = std::numeric_limits<qint64>::min();
        int seconds = 0;
    };
    // Zone changes take effect on whole minutes; per thread, so no lock is needed.
    thread_local ZoneOffset cached;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = now >= 0 ? now / 60000 : (now - 59999) / 60000;
    if (minute != cached.minute) {
        cached.seconds = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).offsetFromUtc();
        cached.minute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(now, Qt::OffsetFromUTC, cached.seconds);
}

QString LoggerRepository::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::finest:
            return QStringLiteral("FINEST");
        case LogLevel::finer:
            return QStringLiteral("FINER");
        case LogLevel::fine:
            return QStringLiteral("FINE");
        case LogLevel::config:
            return QStringLiteral("CONFIG");
        case LogLevel::info:
            return QStringLiteral("INFO");
        case LogLevel::warning:
            return QStringLiteral("WARNING");
        case LogLevel::severe:
            return QStringLiteral("SEVERE");
        case LogLevel::shout:
            return QStringLiteral("SHOUT");
    }
    return QStringLiteral("LEVEL");
}

// Local time as yyyy-MM-ddTHH:mm:ss.mmm, with no zone suffix.
QString LoggerRepository::isoTime(const QDateTime &time) {
    QString text;
    text.reserve(23);
    appendIsoTime(text, time);
    return text;
}

QString LoggerRepository::formatLine(const LogRecord &record, bool styled) {
    static const QString reset = QString(QChar(27)) + QStringLiteral("[0m");
    const QString name = levelName(record.level);
    QString line;
    line.reserve(record.message.size() + record.loggerName.size() + 64 + (record.error ? record.error->size() : 0) +
                 (record.stackTrace ? record.stackTrace->size() : 0));
    if (styled) {
        line += cachedStylePrefix(record.level);
        line += u' ';
    }
    line += u'[';
    appendIsoTime(line, record.time);
    line += u"] [";
    line += record.loggerName;
    line += u"] ";
    line += name;
    line += u": ";
    line += record.message;
    if (record.error) {
        line += u"\nError: ";
        line += *record.error;
    }
    if (record.stackTrace) {
        line += u"\nStackTrace:\n";
        line += *record.stackTrace;
    }
    if (styled) {
        line += reset;
    }
    return line;
}
