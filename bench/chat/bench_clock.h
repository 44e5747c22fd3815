// What the benchmarks print beside a wall-clock figure.
#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

#include <cstdlib>
#include <ctime>

// Under callgrind (--collect-atstart=no) only what a benchmark measures is counted;
// elsewhere these do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_MEASURED_BEGIN() CALLGRIND_START_INSTRUMENTATION
#define BENCH_MEASURED_END() CALLGRIND_STOP_INSTRUMENTATION
#else
#define BENCH_MEASURED_BEGIN() ((void)0)
#define BENCH_MEASURED_END() ((void)0)
#endif

// The processor time this thread has used, in milliseconds: on a busy machine it shows the
// work itself, which the wall clock mixes with time spent waiting for a core.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The one-minute load average, 0 when it cannot be read.
inline double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// The process's resident memory in MiB, 0 when it cannot be read.
inline double rssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Bytes malloc hands out at the moment, from its arenas and as separate mappings.
inline long long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}
