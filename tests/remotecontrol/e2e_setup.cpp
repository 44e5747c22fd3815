#include <QtGlobal>

#include "relvane/core/janus_logger.h"
#include "test_main_setup.h"

// The gateway's log stays quiet unless RELVANE_TEST_VERBOSE is set.
static const testing_support::MainSetupChange setup([](testing_support::MainSetup &s) {
    s.afterApplication = [] {
        if (qEnvironmentVariableIsEmpty("RELVANE_TEST_VERBOSE")) {
            relvane::JanusLogger::instance().setLevel(relvane::JanusLogger::Level::Warning);
        }
    };
});
