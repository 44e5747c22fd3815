// What the benchmarks print beside a wall-clock figure.
#pragma once

#include <cstdlib>
#include <ctime>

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
