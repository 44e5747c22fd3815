#include "pointer_gestures.h"

#include <algorithm>
#include <cmath>

namespace tactora_native {
namespace {

constexpr qint64 kGestureIdleMs = 1000;
constexpr double kEpsilon = 1e-9;

}  // namespace

int WheelAccumulator::add(double clicks, qint64 nowMs) {
    if (clicks == 0.0 || !std::isfinite(clicks)) {
        return 0;
    }
    const bool idle = !started_ || nowMs - lastMs_ > kGestureIdleMs;
    const bool reversed = (travel_ > 0.0 && clicks < 0.0) || (travel_ < 0.0 && clicks > 0.0);
    if (idle || reversed) {
        travel_ = 0.0;
        sent_ = 0;
    }
    started_ = true;
    lastMs_ = nowMs;

    travel_ += clicks;
    const double sign = travel_ < 0.0 ? -1.0 : 1.0;
    const int target = static_cast<int>(sign * std::ceil(std::abs(travel_) - kEpsilon));
    const int toSend = target - sent_;
    sent_ = target;
    // Keep the numbers small: drop whole clicks already sent from both sides.
    while (std::abs(sent_) > 1) {
        const int unit = sent_ > 0 ? 1 : -1;
        sent_ -= unit;
        travel_ -= unit;
    }
    return toSend;
}

PointerGestures::PointerGestures(InputDevice &device, GestureClock &clock) : device_(device), clock_(clock) {}

void PointerGestures::click(double x, double y, qint64 durationMs) {
    device_.movePointer(x, y);
    device_.setButton(MouseButton::left, true);
    device_.sync();
    clock_.sleepFor(durationMs);
    device_.movePointer(x, y);
    device_.setButton(MouseButton::left, false);
    device_.sync();
}

void PointerGestures::buttonClick(MouseButton button, double x, double y, qint64 durationMs) {
    device_.movePointer(x, y);
    device_.setButton(button, true);
    device_.sync();
    clock_.sleepFor(std::max<qint64>(durationMs, 1));
    device_.setButton(button, false);
    device_.sync();
}

void PointerGestures::swipe(double startX, double startY, double endX, double endY, qint64 durationMs) {
    device_.movePointer(startX, startY);
    device_.setButton(MouseButton::left, true);
    device_.sync();
    const double stepX = (endX - startX) / kSwipeSteps;
    const double stepY = (endY - startY) / kSwipeSteps;
    for (int i = 1; i <= kSwipeSteps; ++i) {
        device_.movePointer(startX + stepX * i, startY + stepY * i);
        device_.sync();
        clock_.sleepFor(durationMs / kSwipeSteps);
    }
    device_.movePointer(endX, endY);
    device_.setButton(MouseButton::left, false);
    device_.sync();
}

int PointerGestures::scrollSteps(qint64 durationMs) {
    if (durationMs >= 500) {
        return 20;
    }
    if (durationMs < 25) {
        return 1;
    }
    return static_cast<int>(durationMs / 25);
}

void PointerGestures::scroll(double x, double y, double deltaX, double deltaY, qint64 durationMs) {
    const qint64 duration = std::max<qint64>(durationMs, 1);
    const int steps = scrollSteps(duration);
    device_.movePointer(x, y);
    for (int i = 0; i < steps; ++i) {
        wheel(deltaY / steps, deltaX / steps);
        clock_.sleepFor(duration / steps);
    }
}

double PointerGestures::wheelPixels(double delta, qint64 ticks) {
    if (ticks != 0 && delta == 0.0) {
        return static_cast<double>(ticks) * kPixelsPerClick;
    }
    return delta;
}

void PointerGestures::mouseWheel(double x, double y, double deltaX, double deltaY, qint64 ticksX, qint64 ticksY) {
    device_.movePointer(x, y);
    wheel(wheelPixels(deltaY, ticksY), wheelPixels(deltaX, ticksX));
}

void PointerGestures::wheel(double verticalPixels, double horizontalPixels) {
    const qint64 now = clock_.nowMs();
    const int vertical = vertical_.add(verticalPixels / kPixelsPerClick, now);
    const int horizontal = horizontal_.add(horizontalPixels / kPixelsPerClick, now);
    if (vertical != 0) {
        device_.clickWheel(vertical > 0 ? WheelDirection::down : WheelDirection::up, std::abs(vertical));
    }
    if (horizontal != 0) {
        device_.clickWheel(horizontal > 0 ? WheelDirection::right : WheelDirection::left, std::abs(horizontal));
    }
    device_.sync();
}

}  // namespace tactora_native
