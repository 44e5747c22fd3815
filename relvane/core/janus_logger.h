#pragma once

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace relvane {

// The gateway client's own log outlet, named "JanusClient". Lines read
// "[LEVEL] JanusClient: message". Secrets never reach it: JSON is logged through
// `redacted`, which masks tokens, PINs, secrets and SDP ICE credentials.
// Safe to call from any thread (GStreamer calls back on its own): lines are delivered
// whole, one at a time.
class JanusLogger {
public:
    enum class Level { Finest = 0, Fine = 1, Info = 2, Warning = 3, Severe = 4, Shout = 5, Off = 6 };
    using Sink = std::function<void(Level, const QString &line)>;

    static JanusLogger &instance();

    QString name() const { return QStringLiteral("JanusClient"); }
    void setLevel(Level level) { level_.store(level, std::memory_order_relaxed); }
    Level level() const { return level_.load(std::memory_order_relaxed); }
    // Replaces the console outlet (tests capture lines through it); an empty sink restores it.
    // The sink is called under the logger's lock, so it must not log itself.
    void setSink(Sink sink);

    void log(Level level, const QString &message) const;
    void finest(const QString &m) const { log(Level::Finest, m); }
    void fine(const QString &m) const { log(Level::Fine, m); }
    void info(const QString &m) const { log(Level::Info, m); }
    void warning(const QString &m) const { log(Level::Warning, m); }
    void severe(const QString &m) const { log(Level::Severe, m); }
    void shout(const QString &m) const { log(Level::Shout, m); }

    static QString levelName(Level level);

private:
    std::atomic<Level> level_{Level::Finest};
    mutable std::mutex mutex_;  // guards sink_ and keeps lines whole
    Sink sink_;
};

// Compact JSON text of `object` with every secret masked (see JanusLogger).
QString redacted(const QJsonObject &object);
// SDP text with its ICE user fragment and password masked.
QString redactSdp(const QString &sdp);

}  // namespace relvane
