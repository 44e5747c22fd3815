/*
 * Reads the X server's top-level windows through its own Xlib connection: ids, names,
 * root-relative geometry and scaled pixel grabs. Each public method returns an empty result when
 * the display never opened. Each one also holds an ErrorTrap for its whole run, so errors caused
 * by windows vanishing mid-read are dropped rather than reaching the default handler. The helpers
 * in the anonymous namespace read window properties and names, and turn XImages into QImages.
 */
#include "platform/screen_capture/x11_window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

namespace {

// Windows may vanish between listing and reading them: errors of our requests are
// swallowed while one of our calls runs, and the previous handler is put back after.
class ErrorTrap {
public:
    explicit ErrorTrap(Display *display) : display_(display) {
        // A capture-free lambda converts to the plain function pointer XSetErrorHandler expects,
        // and returning 0 discards the error.
        previous_ = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~ErrorTrap() {
        // Flushing first makes the server report errors for every request sent so far while the
        // ignoring handler is still installed.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

private:
    Display *display_;
    int (*previous_)(Display *, XErrorEvent *);
};

// Returns a 32-bit list property, such as a window list or a pid, and returns empty when the
// property is missing or has another type or format.
QList<unsigned long> cardinals(Display *d, ::Window w, Atom property, Atom type) {
    QList<unsigned long> out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // Reads up to 1 << 16 items from the start and leaves the property in place.
    if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (actual == type && format == 32) {
            // Xlib hands back format-32 data as an array of long, so each item is read as unsigned
            // long, not as a 32-bit integer.
            const auto *values = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < count; ++i) {
                out.append(values[i]);
            }
        }
        XFree(data);
    }
    return out;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the classic WM_NAME through XFetchName when
// that is absent or empty.
QString windowName(Display *d, ::Window w) {
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QString name;
    if (XGetWindowProperty(d, w, netName, 0, 4096, False, utf8, &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (actual == utf8 && format == 8) {
            name = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
        }
        XFree(data);
    }
    if (name.isEmpty()) {
        char *legacy = nullptr;
        if (XFetchName(d, w, &legacy) && legacy != nullptr) {
            name = QString::fromLocal8Bit(legacy);
            XFree(legacy);
        }
    }
    return name;
}

// Takes ownership of the XImage and destroys it. A null image gives a null QImage.
QImage imageOf(XImage *image) {
    if (image == nullptr) {
        return {};
    }
    QImage out(image->width, image->height, QImage::Format_RGB32);
    // With 32 bits per pixel, rows are copied as-is, which assumes the server's layout matches
    // RGB32. Other depths go pixel by pixel through XGetPixel.
    if (image->bits_per_pixel == 32) {
        for (int y = 0; y < image->height; ++y) {
            memcpy(out.scanLine(y), image->data + static_cast<qsizetype>(y) * image->bytes_per_line,
                   static_cast<size_t>(image->width) * 4);
        }
    } else {
        for (int y = 0; y < image->height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < image->width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // Assumes 8-bit channels with red at bit 16, green at bit 8 and blue at bit 0.
                line[x] = qRgb(static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                               static_cast<int>(p & 0xff));
            }
        }
    }
    XDestroyImage(image);
    return out;
}

}  // namespace

struct X11WindowList::Connection {
    Display *display = nullptr;
    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

X11WindowList::X11WindowList() : x_(std::make_unique<Connection>()) {
    // A null display, for example with no DISPLAY set, leaves every later call returning empty
    // results.
    x_->display = XOpenDisplay(nullptr);
}

X11WindowList::~X11WindowList() = default;

bool X11WindowList::isOpen() const {
    return x_->display != nullptr;
}

QList<X11WindowList::Window> X11WindowList::windows(bool excludeOwn) const {
    QList<Window> out;
    Display *d = x_->display;
    if (d == nullptr) {
        return out;
    }
    // The trap lives until the end of the function, so every request below runs under it.
    ErrorTrap trap(d);
    const ::Window root = DefaultRootWindow(d);
    const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    QList<unsigned long> ids = cardinals(d, root, clientList, XA_WINDOW);
    // With no _NET_CLIENT_LIST, the root's children are used instead and filtered more strictly
    // below.
    const bool managed = !ids.isEmpty();
    if (!managed) {
        ::Window rootReturn = 0;
        ::Window parent = 0;
        ::Window *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, root, &rootReturn, &parent, &children, &count) && children != nullptr) {
            for (unsigned int i = 0; i < count; ++i) {
                ids.append(children[i]);
            }
            XFree(children);
        }
    }
    const auto ownPid = static_cast<unsigned long>(getpid());
    for (unsigned long id : ids) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, id, &attributes)) {
            continue;
        }
        // Only that fallback list drops unmapped and override-redirect windows such as menus.
        // Client-list entries are trusted as they come.
        if (!managed && (attributes.map_state != IsViewable || attributes.override_redirect)) {
            continue;
        }
        const QString name = windowName(d, id);
        // Unnamed windows are always skipped, in both modes.
        if (name.isEmpty()) {
            continue;
        }
        if (excludeOwn) {
            const QList<unsigned long> pid = cardinals(d, id, pidAtom, XA_CARDINAL);
            // A window that does not set _NET_WM_PID is kept even when excluding this process.
            if (!pid.isEmpty() && pid.first() == ownPid) {
                continue;
            }
        }
        int x = 0;
        int y = 0;
        ::Window child = 0;
        // The window's origin is translated to root coordinates, because the position in its
        // attributes is relative to its parent.
        XTranslateCoordinates(d, id, root, 0, 0, &x, &y, &child);
        out.append({id, name, QRect(x, y, attributes.width, attributes.height)});
    }
    return out;
}

QRect X11WindowList::geometry(quint64 id) const {
    Display *d = x_->display;
    if (d == nullptr) {
        return {};
    }
    ErrorTrap trap(d);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(d, id, &attributes)) {
        return {};
    }
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

QString X11WindowList::name(quint64 id) const {
    Display *d = x_->display;
    if (d == nullptr) {
        return {};
    }
    ErrorTrap trap(d);
    return windowName(d, id);
}

QImage X11WindowList::grab(quint64 id, QSize size) const {
    Display *d = x_->display;
    if (d == nullptr) {
        return {};
    }
    ErrorTrap trap(d);
    XWindowAttributes attributes{};
    // A minimized or unmapped window gives a null image, not stale pixels.
    if (!XGetWindowAttributes(d, id, &attributes) || attributes.map_state != IsViewable || attributes.width <= 0 ||
        attributes.height <= 0) {
        return {};
    }
    const QImage image = imageOf(XGetImage(d, id, 0, 0, static_cast<unsigned>(attributes.width),
                                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
    // Fitting keeps the aspect ratio, so 1920x1080 into 320x200 becomes 320x180.
    return image.isNull() ? image : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage X11WindowList::grabRoot(const QRect &region, QSize size) const {
    Display *d = x_->display;
    if (d == nullptr || region.isEmpty()) {
        return {};
    }
    ErrorTrap trap(d);
    const QImage image =
        imageOf(XGetImage(d, DefaultRootWindow(d), region.x(), region.y(), static_cast<unsigned>(region.width()),
                          static_cast<unsigned>(region.height()), AllPlanes, ZPixmap));
    return image.isNull() ? image : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
