#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/janus_logger.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("RELVANE_TEST_VERBOSE")) {
        relvane::JanusLogger::instance().setLevel(relvane::JanusLogger::Level::Warning);
    }
    return RUN_ALL_TESTS();
}
