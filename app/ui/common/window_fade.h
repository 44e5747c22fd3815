#pragma once

class QWidget;

// Whether top-level windows can fade here: only the X11 plug-in sets a window's opacity;
// the others (offscreen, minimal, ...) would warn on every step of a fade.
bool platformFadesWindows();

// A short decelerating fade in of a top-level window just shown, where the platform can.
void fadeInWindow(QWidget *window);
