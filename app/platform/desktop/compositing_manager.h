#pragma once

// Whether the display blends windows with what lies under them. Without a compositing
// manager an X server shows a translucent window's clear pixels as black, so frameless
// windows with rounded corners are drawn square and opaque there.
namespace CompositingManager {

// On X11: whether the _NET_WM_CM_S<screen> selection of the application's screen has an
// owner, asked anew each time (a compositor may start or stop while the program runs).
// Other platforms blend always (Wayland) or draw into images (offscreen): true.
bool isRunning();

}  // namespace CompositingManager
