#include "test_main_setup.h"

// The engine links no widgets: its tests run on a plain core application.
static const testing_support::MainSetupChange setup([](testing_support::MainSetup &s) { s.widgets = false; });
