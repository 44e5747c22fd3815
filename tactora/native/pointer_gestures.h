#pragma once

#include <QtGlobal>

#include "gesture_clock.h"
#include "input_device.h"

namespace tactora_native {

// Turns a stream of fractional wheel amounts into whole clicks without losing any:
// the first movement of a gesture clicks at once (so a small scroll is never dropped)
// and the remainder is carried, so many small amounts add up to what they are worth.
// A change of direction or a pause of a second starts a new gesture.
class WheelAccumulator {
public:
    // `clicks` may be fractional and signed; returns the signed whole clicks to send.
    int add(double clicks, qint64 nowMs);

private:
    double travel_ = 0.0;
    int sent_ = 0;
    qint64 lastMs_ = 0;
    bool started_ = false;
};

// Pointer, drag and wheel gestures made of primitive events, with their pauses.
class PointerGestures {
public:
    // One wheel click stands for this many pixels, the value of one notch in the
    // commands (a tick is 100 pixels).
    static constexpr double kPixelsPerClick = 100.0;
    static constexpr int kSwipeSteps = 20;

    PointerGestures(InputDevice &device, GestureClock &clock);

    // Left button pressed at the point and released after `durationMs`.
    void click(double x, double y, qint64 durationMs);
    // Right or middle button, held at least 1 ms.
    void buttonClick(MouseButton button, double x, double y, qint64 durationMs);
    // Left-button drag in 20 equal steps spread over the duration.
    void swipe(double startX, double startY, double endX, double endY, qint64 durationMs);
    // Wheel scroll at the point by a pixel delta, spread over steps (positive deltaY
    // scrolls down, positive deltaX scrolls right).
    void scroll(double x, double y, double deltaX, double deltaY, qint64 durationMs);
    // One wheel movement at the point; a tick count stands in for a zero delta.
    void mouseWheel(double x, double y, double deltaX, double deltaY, qint64 ticksX, qint64 ticksY);

    // Steps a scroll of this duration is spread over.
    static int scrollSteps(qint64 durationMs);
    // The pixel amount a wheel movement stands for.
    static double wheelPixels(double delta, qint64 ticks);

private:
    void wheel(double verticalPixels, double horizontalPixels);

    InputDevice &device_;
    GestureClock &clock_;
    WheelAccumulator vertical_;
    WheelAccumulator horizontal_;
};

}  // namespace tactora_native
