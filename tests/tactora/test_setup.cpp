#include "test_main_setup.h"

// The input plug-in links no widgets: its table tests run on a plain core application.
static const testing_support::MainSetupChange setup([](testing_support::MainSetup &s) { s.widgets = false; });
