#include "engine/debug_print.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQueue>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

constexpr qsizetype kBytesPerWindow = 12 * 1024;
constexpr int kWindowMs = 1000;

struct Throttle {
    std::function<void(const QString &)> sink;
    QQueue<QString> pending;
    qsizetype pendingChars = 0;
    qint64 dropped = 0;  // lines refused since the last notice
    QElapsedTimer window;
    qsizetype usedInWindow = 0;
    bool drainScheduled = false;
};

Throttle &throttle() {
    static Throttle t;
    return t;
}

void writeLine(const QString &line) {
    Throttle &t = throttle();
    if (t.sink) {
        t.sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void drain() {
    Throttle &t = throttle();
    t.drainScheduled = false;
    if (!t.window.isValid() || t.window.elapsed() >= kWindowMs) {
        t.window.start();
        t.usedInWindow = 0;
    }
    while (!t.pending.isEmpty() && (t.usedInWindow < kBytesPerWindow || t.usedInWindow == 0)) {
        const QString line = t.pending.dequeue();
        t.pendingChars -= line.size();
        t.usedInWindow += line.size();
        writeLine(line);
    }
    if (!t.pending.isEmpty() && QCoreApplication::instance() != nullptr) {
        t.drainScheduled = true;
        QTimer::singleShot(kWindowMs - static_cast<int>(t.window.elapsed()), QCoreApplication::instance(), drain);
    } else if (!t.pending.isEmpty()) {
        // No event loop to wait on: write the rest now rather than lose it.
        while (!t.pending.isEmpty()) {
            writeLine(t.pending.dequeue());
        }
        t.pendingChars = 0;
    }
    if (t.pending.isEmpty() && t.dropped > 0) {
        writeLine(QStringLiteral("[DebugPrint] %1 line(s) dropped").arg(std::exchange(t.dropped, 0)));
    }
}

// The notice of dropped lines goes in line, where the gap is.
void enqueue(Throttle &t, const QString &line) {
    t.pending.enqueue(line);
    t.pendingChars += line.size();
}

void admit(Throttle &t, const QString &line) {
    const QString notice = t.dropped > 0 ? QStringLiteral("[DebugPrint] %1 line(s) dropped").arg(t.dropped) : QString();
    if (!t.pending.isEmpty() && t.pendingChars + notice.size() + line.size() > DebugPrint::kMaxPendingChars) {
        ++t.dropped;
        return;
    }
    if (!notice.isEmpty()) {
        enqueue(t, notice);
        t.dropped = 0;
    }
    enqueue(t, line);
}

}  // namespace

namespace DebugPrint {

qsizetype pendingChars() {
    return throttle().pendingChars;
}

void print(const QString &message) {
    Throttle &t = throttle();
    const auto lines = message.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        admit(t, line);
    }
    if (!t.drainScheduled) {
        drain();
    }
}

void setSink(std::function<void(const QString &)> sink) {
    throttle().sink = std::move(sink);
}

}  // namespace DebugPrint
