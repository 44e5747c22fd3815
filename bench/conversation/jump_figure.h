#pragma once

// The jump to a message nine pages (270 messages) back, paging in from the fake backend
// on loopback with 50 ms between pages: prints the time to the flashed row, the
// backend's share and the pauses.
void printJumpFigure();
