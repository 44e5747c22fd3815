#pragma once

#include <QString>

// Where core reports what fails out of sight: a task nobody awaits, a saved state it
// cannot read. Core sits below the application's logger, so the logger plugs itself in
// here (data/logger); until then nothing is said.
namespace CoreLog {

struct Reporter {
    void (*warning)(const QString &message) = nullptr;
    void (*error)(const QString &message, const QString &detail) = nullptr;
};

void setReporter(Reporter reporter);

void warning(const QString &message);
void error(const QString &message, const QString &detail);

}  // namespace CoreLog
