#pragma once

#include <QDateTime>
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
    // When the ongoing call first became connected, and when its hang-up began: the call
    // timer counts from the one and freezes at the other on whichever page shows the call.
    // Kept in memory only (a call never survives a restart); they go with the call.
    std::optional<QDateTime> connectedAt;
    std::optional<QDateTime> hangingUpAt;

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
    // Another call (or none) in place of the ongoing one forgets its connected and hang-up
    // moments; the same call keeps them.
    CallState withOngoingCall(std::optional<AppCallData> call) const;
    // The ongoing call at `status`, changed at `now`: the first connected status records
    // the connected moment, the first hang-up after it the hang-up moment; a return to
    // connected forgets the hang-up, and any status before or after the call forgets both.
    CallState withCallStatus(CallStatus status, const QDateTime &now) const;
    CallState withShowCallScreen(bool value) const;

    bool operator==(const CallState &) const = default;
};
