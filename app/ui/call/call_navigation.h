#pragma once

#include <QString>

#include <functional>

// The router as the call screens use it: where the client is, and going elsewhere.
struct CallNavigation {
    std::function<QString()> currentPath;
    std::function<void(const QString &)> go;

    QString path() const { return currentPath ? currentPath() : QString(); }
    void goTo(const QString &location) const {
        if (go) {
            go(location);
        }
    }
};
