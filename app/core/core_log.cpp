#include "core/core_log.h"

namespace CoreLog {

namespace {
// Constant-initialised: safe to set from another file's static initialisation.
Reporter current;
}  // namespace

void setReporter(Reporter reporter) {
    current = reporter;
}

void warning(const QString &message) {
    if (current.warning != nullptr) {
        current.warning(message);
    }
}

void error(const QString &message, const QString &detail) {
    if (current.error != nullptr) {
        current.error(message, detail);
    }
}

}  // namespace CoreLog
