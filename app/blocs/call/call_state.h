#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "models/call/app_call_data.h"

// What the call screens show: the ongoing call with its status, the audio toggles and
// whether the call screen may be brought forward.
struct CallState {
    bool muted = false;
    bool isSpeakerOn = false;
    QString appState = QStringLiteral("foreground");
    std::optional<AppCallData> ongoingCall;
    bool audioBridgeConnected = false;
    bool isScreenSharingLoading = false;
    bool showCallScreen = true;

    // The persisted form: the ongoing call without its gateway token and PIN.
    QJsonObject toJson() const;
    // "muted", "isSpeakerOn" and "showCallScreen" must be true or false; the others fall
    // back to their defaults. Throws ChatRecordError.
    static CallState fromJson(const QJsonObject &json);
    QString toString() const;

    template <typename Change>
    CallState with(Change &&change) const {
        CallState copy = *this;
        std::forward<Change>(change)(copy);
        return copy;
    }
    CallState withOngoingCall(std::optional<AppCallData> call) const;
    CallState withShowCallScreen(bool value) const;

    bool operator==(const CallState &) const = default;
};
