#include "blocs/call/call_state.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

namespace {
constexpr const char *kRecord = "CallState";
}

QJsonObject CallState::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("muted"), muted);
    json.insert(QStringLiteral("isSpeakerOn"), isSpeakerOn);
    json.insert(QStringLiteral("appState"), appState);
    json.insert(QStringLiteral("ongoingCall"),
                ongoingCall ? QJsonValue(ongoingCall->toJson(AppCallData::Secrets::omit)) : QJsonValue());
    json.insert(QStringLiteral("audioBridgeConnected"), audioBridgeConnected);
    json.insert(QStringLiteral("isScreenSharingLoading"), isScreenSharingLoading);
    json.insert(QStringLiteral("showCallScreen"), showCallScreen);
    return json;
}

CallState CallState::fromJson(const QJsonObject &json) {
    using namespace ChatJson;
    CallState state;
    state.muted = requireBool(json, QStringLiteral("muted"), kRecord);
    state.isSpeakerOn = requireBool(json, QStringLiteral("isSpeakerOn"), kRecord);
    state.appState = optionalText(json, QStringLiteral("appState"), kRecord).value_or(QStringLiteral("foreground"));
    if (const auto call = optionalObject(json, QStringLiteral("ongoingCall"), kRecord)) {
        state.ongoingCall = AppCallData::fromJson(*call);
    }
    state.audioBridgeConnected = optionalBool(json, QStringLiteral("audioBridgeConnected"), false, kRecord);
    state.isScreenSharingLoading = optionalBool(json, QStringLiteral("isScreenSharingLoading"), false, kRecord);
    state.showCallScreen = requireBool(json, QStringLiteral("showCallScreen"), kRecord);
    return state;
}

QString CallState::toString() const {
    return TextForm::Builder(kRecord)
        .add("muted", muted)
        .add("isSpeakerOn", isSpeakerOn)
        .add("appState", appState)
        .add("ongoingCall", ongoingCall)
        .add("audioBridgeConnected", audioBridgeConnected)
        .add("isScreenSharingLoading", isScreenSharingLoading)
        .add("showCallScreen", showCallScreen)
        .add("connectedAt", connectedAt)
        .add("hangingUpAt", hangingUpAt)
        .str();
}

CallState CallState::withOngoingCall(std::optional<AppCallData> call) const {
    CallState copy = *this;
    if (!call || !ongoingCall || call->uuid != ongoingCall->uuid) {
        copy.connectedAt.reset();
        copy.hangingUpAt.reset();
    }
    copy.ongoingCall = std::move(call);
    return copy;
}

CallState CallState::withCallStatus(CallStatus status, const QDateTime &now) const {
    if (!ongoingCall) {
        return *this;
    }
    CallState copy = *this;
    copy.ongoingCall = ongoingCall->withCallStatus(status);
    switch (status) {
        case CallStatus::connected:
            if (!copy.connectedAt) {
                copy.connectedAt = now;
            }
            copy.hangingUpAt.reset();
            break;
        case CallStatus::disconnecting:
            if (copy.connectedAt && !copy.hangingUpAt) {
                copy.hangingUpAt = now;
            }
            break;
        default:
            copy.connectedAt.reset();
            copy.hangingUpAt.reset();
            break;
    }
    return copy;
}

CallState CallState::withShowCallScreen(bool value) const {
    CallState copy = *this;
    copy.showCallScreen = value;
    return copy;
}
