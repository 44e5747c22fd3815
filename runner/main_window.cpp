#include "main_window.h"

#include "engine/engine.h"

MainWindow::MainWindow(engine::Engine &engine, QWidget *parent) : QMainWindow(parent) {
    // The display name alone, so the title reads "Velmora" without a repeated suffix.
    setWindowTitle(QStringLiteral("Velmora"));
    auto *view = new QWidget(this);
    setCentralWidget(view);
    engine.setView(view);
}

void MainWindow::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}
