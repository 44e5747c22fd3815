#include "remote_control/shared_area.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// One connection for the process, opened at the first question. Replies that carry an
// error (the window is gone) come back as null, never as a fatal X error.
xcb_connection_t *connection() {
    static xcb_connection_t *shared = [] {
        xcb_connection_t *opened = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(opened) != 0) {
            xcb_disconnect(opened);
            return static_cast<xcb_connection_t *>(nullptr);
        }
        return opened;
    }();
    return shared;
}

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

std::optional<QRect> x11WindowGeometry(quint64 windowId) {
    xcb_connection_t *c = connection();
    if (c == nullptr || windowId == 0 || windowId > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    const auto window = static_cast<xcb_window_t>(windowId);
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return std::nullopt;
    }
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                      &std::free);
    if (!geometry) {
        return std::nullopt;
    }
    const ReplyPtr<xcb_translate_coordinates_reply_t> onRoot(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!onRoot) {
        return std::nullopt;
    }
    return QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
}

QPoint qtPrimaryOrigin() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    // Qt's geometry is in device-independent pixels; the root window's are physical.
    return (QPointF(screen->geometry().topLeft()) * screen->devicePixelRatio()).toPoint();
}

}  // namespace

SharedArea::Probe SharedArea::x11() {
    return Probe{qtPrimaryOrigin, x11WindowGeometry};
}

std::optional<QRectF> SharedArea::of(const std::optional<SharedSource> &source) const {
    if (!source) {
        return std::nullopt;
    }
    QRect onRoot;
    if (source->kind == SharedSource::Kind::Screen) {
        onRoot = source->screenRegion;
    } else {
        const std::optional<QRect> window =
            probe_.windowGeometry ? probe_.windowGeometry(source->windowId) : std::nullopt;
        if (!window) {
            return std::nullopt;
        }
        onRoot = *window;
    }
    if (onRoot.width() <= 0 || onRoot.height() <= 0) {
        return std::nullopt;
    }
    const QPoint origin = probe_.primaryOrigin ? probe_.primaryOrigin() : QPoint();
    return QRectF(onRoot.translated(-origin));
}
