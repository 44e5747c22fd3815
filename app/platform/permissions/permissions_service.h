#pragma once

#include <QCoro/QCoroTask>

namespace engine {
class BinaryMessenger;
}

// The application's side of the host's permissions channel: the microphone permission
// and the first-run flag. Every failure of the channel gets a safe answer: not granted,
// and the setup dialog counted as shown (so it never appears by mistake).
class PermissionsService {
public:
    PermissionsService() = delete;

    // The channel's messenger is the host's (engine::hostMessenger()); without one every
    // call gets its safe answer.
    static QCoro::Task<bool> isMicrophoneGranted();
    // Asks for the microphone; where the system cannot ask, the host opens its settings.
    static QCoro::Task<bool> requestMicrophone();
    static QCoro::Task<bool> isSetupDialogShown();
    // Failures are swallowed.
    static QCoro::Task<void> markSetupDialogShown();
};
