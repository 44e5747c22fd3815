#pragma once

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace testing_support {

// Makes a server the test program starts (a display, a bus, a sound server) end with the
// program, also when the program dies without stopping it: a crash, a sanitizer's halt, a
// kill on time-out. Left running, such a server keeps the program's error output open, and
// CTest then waits on it until the time-out, reporting a hang instead of the crash.
// The signal comes when the thread that started the process ends: start it from a thread
// that lives as long as the server (the test's main thread).
inline void endWithThisProgram(QProcess &process) {
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);  // the program died before the signal was asked for
        }
    });
}

}  // namespace testing_support
