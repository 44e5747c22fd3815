#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>

// The application windows on the X display: the window manager's client list
// (_NET_CLIENT_LIST), or, when no such window manager runs, the viewable top-level windows
// that have a name. Windows that vanish while they are read are left out.
class X11WindowList {
public:
    struct Window {
        quint64 id = 0;
        QString name;
        QRect geometry;  // on the root window
    };

    // Opens its own connection to $DISPLAY; `isOpen` is false when there is none.
    X11WindowList();
    ~X11WindowList();
    X11WindowList(const X11WindowList &) = delete;
    X11WindowList &operator=(const X11WindowList &) = delete;

    bool isOpen() const;
    // Windows of this process (the picker itself) are left out when `excludeOwn` holds.
    QList<Window> windows(bool excludeOwn = true) const;
    // The window's geometry on the root window; empty when it is gone.
    QRect geometry(quint64 id) const;
    // The window's name; empty when it is gone.
    QString name(quint64 id) const;
    // The window's pixels now, scaled to fit `size`; null when it is gone or unmapped.
    QImage grab(quint64 id, QSize size) const;
    // A region of the root window, scaled to fit `size`.
    QImage grabRoot(const QRect &region, QSize size) const;

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
};
