#include <QApplication>

#include "engine.h"
#include "main/app_main.h"
#include "main_window.h"
#include "plugin_registrant.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("velmora"));
    // Closing the window hides it; the tray's quit ends the process.
    QApplication::setQuitOnLastWindowClosed(false);

    engine::Engine engine;
    MainWindow window(engine);
    registerPlugins(engine);
    velmoraAppMain(engine);

    const int code = QApplication::exec();
    engine.shutdown();
    return code;
}
