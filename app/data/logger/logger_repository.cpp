#include "data/logger/logger_repository.h"

#include <cstdio>

namespace {

const QString kLoggerName = QStringLiteral("velmora");
constexpr LogLevel kThreshold = LogLevel::info;

void writeToStdout(const QString &line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct LevelStyle {
    QString colour;
    QString emoji;
};

LevelStyle styleFor(const QString &levelName) {
    const QString esc = QString(QChar(27));
    if (levelName == u"SHOUT") return {esc + "[31m", QStringLiteral("🚨")};
    if (levelName == u"SEVERE") return {esc + "[31m", QStringLiteral("❌")};
    if (levelName == u"WARNING") return {esc + "[33m", QStringLiteral("⚠️")};
    if (levelName == u"INFO") return {esc + "[36m", QStringLiteral("ℹ️")};
    if (levelName == u"FINE") return {esc + "[32m", QStringLiteral("🐞")};
    if (levelName == u"FINER") return {esc + "[90m", QStringLiteral("🔍")};
    if (levelName == u"FINEST") return {esc + "[37m", QStringLiteral("🔍")};
    return {esc + "[0m", QString()};
}

}  // namespace

LoggerRepository &LoggerRepository::instance() {
    static LoggerRepository logger;
    return logger;
}

LoggerRepository::LoggerRepository() : sink_(writeToStdout) {}

void LoggerRepository::setSink(Sink sink) { sink_ = std::move(sink); }

void LoggerRepository::resetSink() { sink_ = writeToStdout; }

QString LoggerRepository::format(const QString &message, const std::optional<QString> &tag) {
    if (!tag) {
        return message;
    }
    return QStringLiteral("[") + *tag + QStringLiteral("] ") + message;
}

void LoggerRepository::debug(const QString &message, DebugLevel level, const std::optional<QString> &tag) {
    LogLevel recordLevel = LogLevel::finest;
    switch (level) {
    case DebugLevel::fine: recordLevel = LogLevel::fine; break;
    case DebugLevel::finer: recordLevel = LogLevel::finer; break;
    case DebugLevel::finest: recordLevel = LogLevel::finest; break;
    }
    log({recordLevel, format(message, tag), kLoggerName, QDateTime::currentDateTime(), {}, {}});
}

void LoggerRepository::info(const QString &message, const std::optional<QString> &tag) {
    log({LogLevel::info, format(message, tag), kLoggerName, QDateTime::currentDateTime(), {}, {}});
}

void LoggerRepository::warning(const QString &message) {
    log({LogLevel::warning, message, kLoggerName, QDateTime::currentDateTime(), {}, {}});
}

void LoggerRepository::error(const QString &message, const std::optional<QString> &error,
                             const std::optional<QString> &stackTrace, const std::optional<QString> &tag) {
    log({LogLevel::severe, format(message, tag), kLoggerName, QDateTime::currentDateTime(), error, stackTrace});
}

void LoggerRepository::log(LogRecord record) {
    if (static_cast<int>(record.level) < static_cast<int>(kThreshold)) {
        return;
    }
    if (sink_) {
        sink_(formatLine(record));
    }
}

QString LoggerRepository::levelName(LogLevel level) {
    switch (level) {
    case LogLevel::finest: return QStringLiteral("FINEST");
    case LogLevel::finer: return QStringLiteral("FINER");
    case LogLevel::fine: return QStringLiteral("FINE");
    case LogLevel::config: return QStringLiteral("CONFIG");
    case LogLevel::info: return QStringLiteral("INFO");
    case LogLevel::warning: return QStringLiteral("WARNING");
    case LogLevel::severe: return QStringLiteral("SEVERE");
    case LogLevel::shout: return QStringLiteral("SHOUT");
    }
    return QStringLiteral("LEVEL");
}

// Local time as yyyy-MM-ddTHH:mm:ss.mmm, with no zone suffix.
QString LoggerRepository::isoTime(const QDateTime &time) {
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString LoggerRepository::formatLine(const LogRecord &record) {
    const QString name = levelName(record.level);
    const LevelStyle style = styleFor(name);
    QString line;
    line.reserve(record.message.size() + 64);
    line += style.colour;
    line += style.emoji;
    line += QStringLiteral(" [") + isoTime(record.time) + QStringLiteral("] [") + record.loggerName +
            QStringLiteral("] ") + name + QStringLiteral(": ") + record.message;
    if (record.error) {
        line += QStringLiteral("\nError: ") + *record.error;
    }
    if (record.stackTrace) {
        line += QStringLiteral("\nStackTrace:\n") + *record.stackTrace;
    }
    line += QChar(27);
    line += QStringLiteral("[0m");
    return line;
}
