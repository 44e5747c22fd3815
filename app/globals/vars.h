#pragma once

#include <QCoro/QCoroTask>

class LoggerRepository;

// The registry of long-lived services and state holders. Each entry is built on its
// first read and kept for the life of the process.
class Vars {
public:
    // Loads ".env", probes the keychain mode and installs the HTTP client's token hooks.
    static QCoro::Task<void> init();

    static LoggerRepository &loggerRepository();
};
