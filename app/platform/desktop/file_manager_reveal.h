#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <chrono>

// The ways to show a file in its folder, tried in this order: the file manager's own
// "show this item" (org.freedesktop.FileManager1 on the bus), then the folder handed to
// the desktop's launcher.
struct FileManagerRoutes {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString launcher = xdgOpen();  // empty: none
    // How long the file manager may take to answer; one that never answers has not shown it.
    std::chrono::milliseconds answerCap{5000};
    // How long a launcher that fails takes to say so. One still running after this has
    // started an application: xdg-open waits for some of them to end.
    std::chrono::milliseconds launchGrace{3000};

    // xdg-open as PATH finds it, or empty.
    static QString xdgOpen();
};

// Shows the file selected in its folder; true only when something did. The desktop's
// usual calls cannot tell: a message to the file manager sent without waiting for its
// answer, or QDesktopServices, which reports success once xdg-open has started even when
// it then finds nothing to open the folder with.
QCoro::Task<bool> revealInFileManager(QString path, FileManagerRoutes routes = {});
