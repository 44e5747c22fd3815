#pragma once

#include <functional>

namespace testing_support {

// How the shared test main prepares a test program. A program changes it with one
// MainSetupChange at namespace scope in one of its sources.
struct MainSetup {
    bool widgets = true;  // a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise), else a QCoreApplication
    bool isolatedDataPaths = false;          // QStandardPaths test mode: never the user's own folders
    std::function<void()> afterApplication;  // runs once the application object exists

    static MainSetup &current() {
        static MainSetup setup;
        return setup;
    }
};

struct MainSetupChange {
    explicit MainSetupChange(const std::function<void(MainSetup &)> &change) { change(MainSetup::current()); }
};

}  // namespace testing_support
