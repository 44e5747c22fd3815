#include "globals/vars.h"

#include "data/logger/logger_repository.h"
#include "utils/debug_print.h"
#include "utils/dot_env.h"

QCoro::Task<void> Vars::init() {
    try {
        DotEnv::instance().load(QStringLiteral(".env"));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("Vars.init: failed to load .env (continuing): ") + QString::fromUtf8(e.what()));
    }
    co_return;
}

LoggerRepository &Vars::loggerRepository() { return LoggerRepository::instance(); }
