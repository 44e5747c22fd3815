#pragma once

#include <QString>

#include <optional>

// The local status of a call. The JSON form of a value is its name.
enum class CallStatus { idle, ringing, connected, ended, rejected, connecting, disconnecting };

QString callStatusName(CallStatus status);
std::optional<CallStatus> callStatusFromName(const QString &name);

// The backend's status words, looked up through their keys ("CREATED" -> "Created").
// "NO_ANSWER" ("Not Answer") is a word the backend uses; no CallStatus maps to it.
QString callStatusKey(CallStatus status);
QString backendCallStatusWord(const QString &key);  // "" for an unknown key
inline QString backendCallStatusWord(CallStatus status) {
    return backendCallStatusWord(callStatusKey(status));
}
