#pragma once

#include <QString>

#include <cstdio>

// What the agent does, one line each on the simulator's console (stdout), so a user of
// the demo sees the other side. Never given a token, PIN or password.
inline void agentLog(const QString &line) {
    std::fprintf(stdout, "agent: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
