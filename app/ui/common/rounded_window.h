#pragma once

class QWidget;

// Frameless windows with rounded corners (popups, menus, dialogs). Their corners are clear
// only where a compositing manager blends the window with what lies under it; without one
// the X server shows them black, so such a window is drawn opaque with square corners.
namespace RoundedWindow {

// Call before the window is first shown: makes `window` translucent when the display can
// show rounded corners, opaque otherwise. Answers whether the corners will be rounded.
bool prepare(QWidget *window);

// Whether `window` was prepared to show rounded corners.
bool showsCorners(const QWidget *window);

// The corner radius to draw `window` with: `radius` when it shows rounded corners, else 0.
qreal radius(const QWidget *window, qreal radius);

}  // namespace RoundedWindow
