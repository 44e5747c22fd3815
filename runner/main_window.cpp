#include "main_window.h"

#include "engine.h"

MainWindow::MainWindow(engine::Engine &engine, QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("velmora"));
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
