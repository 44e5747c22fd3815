#pragma once

#include <optional>

// The program's own command-line options. "--help" and "--version" print and end the
// program before any window, bus name or service is touched, so they also work without
// a display. Returns the exit code when the program should end now.
std::optional<int> handleInformationalOptions(int argc, char **argv);
