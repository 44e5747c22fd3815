#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "data/logger/logger_repository.h"
#include "utils/assets.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // also when the test list is read at build time
    }
    QStandardPaths::setTestModeEnabled(true);  // never touch the user's own data directory
    QApplication app(argc, argv);
    Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
    LoggerRepository::instance().setSink([](const QString &) {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
