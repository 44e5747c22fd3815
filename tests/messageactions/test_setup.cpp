#include "localization/translations.h"
#include "test_main_setup.h"

// The screens' texts come from the shipped English table.
static const testing_support::MainSetupChange setup([](testing_support::MainSetup &s) {
    s.isolatedDataPaths = true;
    s.afterApplication = [] { FallbackTranslations::preload(); };
});
