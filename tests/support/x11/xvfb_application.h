#pragma once

#include <functional>

// Runs `body` in a QApplication on the xcb platform of a private Xvfb (one 1280x800
// screen), so that windows receive synthetic input like any application's; the server
// stops when `body` returns. Returns body's result, or 1 when Xvfb could not start.
int runOnPrivateXvfb(int &argc, char **argv, const std::function<int()> &body);
