// GoogleTest main for tests that need a real display: the tests run in a QApplication on
// a private Xvfb. A program adjusts it through MainSetup::afterApplication.
#include <gtest/gtest.h>

#include "test_main_setup.h"
#include "xvfb_application.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // read at build time: no display needed
    }
    return runOnPrivateXvfb(argc, argv, [] {
        if (const auto &afterApplication = testing_support::MainSetup::current().afterApplication) {
            afterApplication();
        }
        return RUN_ALL_TESTS();
    });
}
