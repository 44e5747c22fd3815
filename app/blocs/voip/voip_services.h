#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "blocs/voip/voip_ports.h"

class CallCubit;
class ConnectivitySource;
class LoggerRepository;

// The call engine's waits; tests shorten them.
struct VoipTiming {
    using Millis = std::chrono::milliseconds;
    // The pause between a call's end and its first reconciliation with the backend, so
    // that the background "/endCall" is recorded before the first status question.
    Millis reconcileDelay{2000};
    Millis readyResend{2000};    // second ready-for-remote-control signal
    Millis rebuildDelay{2000};   // pause before a voice rebuild joins again
    Millis setupCap{20000};      // a whole voice set-up, gateway unreachable included
    Millis signOutEndCap{5000};  // "/endCall" at sign-out, while the tokens are valid
    Millis reconcileInterval{10000};
    int reconcileAttempts = 6;
};

// What the call engine reaches outside itself. Absent optional parts leave their step inert.
struct VoipServices {
    CallCubit *callCubit = nullptr;  // required by every call operation
    CallBackend *backend = nullptr;  // required by every call operation
    std::function<QCoro::Task<QString>()> deviceId;
    std::function<bool()> isLoggedIn;
    LoggerRepository *logger = nullptr;
    VoiceConnection *voice = nullptr;
    CallStatusChannel *channel = nullptr;
    IncomingCallAlert *alert = nullptr;
    ScreenShareControl *screenShare = nullptr;
    RemoteControlControl *remoteControl = nullptr;
    std::function<QString()> currentPath;              // the router's location
    std::function<void(const QString &)> go;           // the router's go
    std::function<void(const QString &key)> tellUser;  // an error message (translation key)
    std::function<QString(const QString &key)> translate;
    std::shared_ptr<ConnectivitySource> connectivity;
    // The clock of the call's connected and hang-up moments (none: the system's, in UTC).
    std::function<QDateTime()> now;
};

// The engine's two log outlets: the "[VoipCubit] " debug print, and the logger for errors
// (the debug print when there is none). Only phases and uuids reach them: the call record
// also holds the gateway secrets.
void voipLog(const QString &message);
void voipLogError(const VoipServices &services, const QString &message, const QString &tag);
