#include "main_window.h"

#include "engine.h"

MainWindow::MainWindow(engine::Engine &engine, QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("velmora"));
    auto *view = new QWidget(this);
    setCentralWidget(view);
    engine.setView(view);
}
