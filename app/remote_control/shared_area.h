#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>

#include <functional>
#include <optional>

#include "blocs/voip/voip_ports.h"

// Where the agent's screen fractions land: the shared screen's region, or the shared
// window's geometry as it is now, expressed in the input plug-in's coordinates (pixels
// from the top-left corner of the primary monitor).
class SharedArea {
public:
    struct Probe {
        // The primary monitor's top-left corner on the root window.
        std::function<QPoint()> primaryOrigin;
        // A window's frame on the root window, or nothing when it is gone or hidden.
        std::function<std::optional<QRect>(quint64 windowId)> windowGeometry;
    };

    // The X server's answers (nothing without an X display).
    static Probe x11();

    explicit SharedArea(Probe probe) : probe_(std::move(probe)) {}

    std::optional<QRectF> of(const std::optional<SharedSource> &source) const;

private:
    Probe probe_;
};
