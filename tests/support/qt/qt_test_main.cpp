#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>

#include <memory>

#include "test_main_setup.h"

int main(int argc, char **argv) {
    const testing_support::MainSetup &setup = testing_support::MainSetup::current();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // also when the test list is read at build time
    }
    if (setup.isolatedDataPaths) {
        QStandardPaths::setTestModeEnabled(true);
    }
    std::unique_ptr<QCoreApplication> app;
    if (setup.widgets) {
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (setup.afterApplication) {
        setup.afterApplication();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
