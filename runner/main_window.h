#pragma once

#include <QMainWindow>

namespace engine {
class Engine;
}

// The host's one window; the engine's view fills it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(engine::Engine &engine, QWidget *parent = nullptr);

    // Shows the window (also when minimised or hidden), raises it and asks for focus.
    void bringToFront();
};
