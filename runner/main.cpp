#include <QApplication>

#include <optional>

#include "command_line.h"
#include "engine/engine.h"
#include "main_window.h"
#include "plugin_registrant.h"
#include "single_instance.h"
#include "velmora_app_entry.h"

int main(int argc, char **argv) {
    if (const std::optional<int> code = handleInformationalOptions(argc, argv)) {
        return *code;
    }
    QApplication app(argc, argv);
    // The program's name ("velmora": files, bus name, window class) and the name people see.
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Closing the window hides it; the tray's quit ends the process.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start shows the running instance's window instead of opening another.
    SingleInstance instance;
    switch (instance.claim()) {
        case SingleInstance::Role::handedOver:
            return 0;
        case SingleInstance::Role::unanswered:
            qCritical("velmora is already running but does not answer; not starting a second instance");
            return 1;
        case SingleInstance::Role::primary:
        case SingleInstance::Role::alone:
            break;
    }

    engine::Engine engine;
    MainWindow window(engine);
    instance.setOnActivate([&window] { window.bringToFront(); });
    registerPlugins(engine);
    velmoraAppMain(engine);

    const int code = QApplication::exec();
    engine.shutdown();
    return code;
}
