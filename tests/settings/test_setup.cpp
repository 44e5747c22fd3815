#include <QString>

#include "data/logger/logger_repository.h"
#include "test_main_setup.h"
#include "utils/assets.h"

// Never the user's own data folder; assets from the source tree; a silent log.
static const testing_support::MainSetupChange setup([](testing_support::MainSetup &s) {
    s.isolatedDataPaths = true;
    s.afterApplication = [] {
        Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
        LoggerRepository::instance().setSink([](const QString &) {});
    };
});
