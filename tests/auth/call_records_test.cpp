// The call records' JSON, the persisted call state and the auth state's JSON.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>

#include "blocs/auth/auth_state.h"
#include "blocs/call/call_state.h"
#include "models/auth/get_client_response.h"
#include "models/auth/login_response.h"
#include "models/call/app_call_data.h"
#include "models/call/get_call_status.h"
#include "models/chat/chat_json.h"

namespace {

// QJsonDocument::object() yields an empty object when the text is not a JSON object.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Sets all thirteen keys, with snake_case and camelCase mixed as the reader expects them.
const char *kIncomingCall = R"({
    "state": "ringing", "uuid": "c-42", "caller_id": "7", "caller_id_type": "agent",
    "conversationId": "12", "caller_name": "Bea Agent", "isScreenSharing": true,
    "callStatus": "connecting", "clientName": "Ada", "callPin": "9911", "token": "gw-secret",
    "endpoint": "wss://gateway.example.test/ws", "origin": "backend"})";

TEST(AppCallDataJson, ReadsEverySnakeCaseAndCamelCaseKey) {
    const AppCallData call = AppCallData::fromJson(json(kIncomingCall));
    EXPECT_EQ(call.state, QStringLiteral("ringing"));
    EXPECT_EQ(call.uuid, QStringLiteral("c-42"));
    EXPECT_EQ(call.caller_id, QStringLiteral("7"));
    EXPECT_EQ(call.caller_id_type, QStringLiteral("agent"));
    EXPECT_EQ(call.conversationId, QStringLiteral("12"));
    EXPECT_EQ(call.caller_name, QStringLiteral("Bea Agent"));
    EXPECT_TRUE(call.isScreenSharing);
    EXPECT_EQ(call.callStatus, CallStatus::connecting);
    EXPECT_EQ(call.clientName, QStringLiteral("Ada"));
    EXPECT_EQ(call.callPin, QStringLiteral("9911"));
    EXPECT_EQ(call.token, QStringLiteral("gw-secret"));
    EXPECT_EQ(call.endpoint, QStringLiteral("wss://gateway.example.test/ws"));
    EXPECT_EQ(call.origin, QStringLiteral("backend"));
    // A round trip through toJson gives back an equal record.
    EXPECT_EQ(AppCallData::fromJson(call.toJson()), call);
    // One written key per field read, so no field is dropped or added on write.
    EXPECT_EQ(call.toJson().keys().size(), 13);
}

// One parse case: an empty status means tryFromJson must refuse the record.
struct CallJsonCase {
    const char *name;
    const char *json;
    std::optional<CallStatus> status;  // nothing: the record cannot be read
};

void PrintTo(const CallJsonCase &row, std::ostream *out) {
    *out << row.name;
}

class AppCallDataCases : public ::testing::TestWithParam<CallJsonCase> {};

// Each record that is accepted has no optional fields, and isScreenSharing is false.
TEST_P(AppCallDataCases, ReadsOrRefuses) {
    const std::optional<AppCallData> call = AppCallData::tryFromJson(json(GetParam().json));
    ASSERT_EQ(call.has_value(), GetParam().status.has_value());
    if (call) {
        EXPECT_EQ(call->callStatus, *GetParam().status);
        EXPECT_FALSE(call->isScreenSharing);
        EXPECT_FALSE(call->caller_name || call->callPin || call->token || call->endpoint);
    }
}

// Only state and uuid are required, and a null or missing callStatus reads as idle. An unknown
// status name, a non-text status, a missing required key or a numeric caller_id makes the record
// unreadable.
INSTANTIATE_TEST_SUITE_P(
    Table, AppCallDataCases,
    ::testing::Values(
        CallJsonCase{"onlyRequiredKeys", R"({"state":"ringing","uuid":"u"})", CallStatus::idle},
        CallJsonCase{"nullStatus", R"({"state":"ringing","uuid":"u","callStatus":null})", CallStatus::idle},
        CallJsonCase{"nullOptionals",
                     R"({"state":"s","uuid":"u","caller_name":null,"isScreenSharing":null,
                                       "callStatus":"ringing"})",
                     CallStatus::ringing},
        CallJsonCase{"unknownStatusName", R"({"state":"s","uuid":"u","callStatus":"bogus"})", std::nullopt},
        CallJsonCase{"statusNotText", R"({"state":"s","uuid":"u","callStatus":2})", std::nullopt},
        CallJsonCase{"missingUuid", R"({"state":"s"})", std::nullopt},
        CallJsonCase{"missingState", R"({"uuid":"u"})", std::nullopt},
        CallJsonCase{"numericCallerId", R"({"state":"s","uuid":"u","caller_id":7})", std::nullopt}),
    [](const auto &row) { return std::string(row.param.name); });

// The text form lists the fields in order but masks the pin and the gateway token.
TEST(AppCallDataText, NamesEveryFieldButHidesTheGatewaySecrets) {
    const QString text = AppCallData::fromJson(json(kIncomingCall)).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("AppCallData(state: ringing, uuid: c-42, caller_id: 7")));
    EXPECT_TRUE(text.contains(QStringLiteral("callPin: <hidden>")));
    EXPECT_TRUE(text.contains(QStringLiteral("token: <hidden>")));
    EXPECT_FALSE(text.contains(QStringLiteral("9911")));
    EXPECT_FALSE(text.contains(QStringLiteral("gw-secret")));
}

// The persisted call state drops the pin and token, and reads back equal to the same state whose
// call was stripped of its secrets.
TEST(CallStateJson, PersistsWithoutTheGatewaySecretsAndReadsBack) {
    CallState state;
    state.muted = true;
    state.appState = QStringLiteral("background");
    state.ongoingCall = AppCallData::fromJson(json(kIncomingCall));
    state.audioBridgeConnected = true;
    state.showCallScreen = false;

    const QJsonObject persisted = state.toJson();
    const QByteArray text = QJsonDocument(persisted).toJson();
    EXPECT_FALSE(text.contains("9911"));
    EXPECT_FALSE(text.contains("gw-secret"));
    EXPECT_EQ(CallState::fromJson(persisted), state.withOngoingCall(state.ongoingCall->withoutSecrets()));

    // A default state round-trips too, with the call screen shown and the app in the foreground.
    const CallState idle;
    EXPECT_EQ(CallState::fromJson(idle.toJson()), idle);
    EXPECT_TRUE(idle.showCallScreen);
    EXPECT_EQ(idle.appState, QStringLiteral("foreground"));
}

// The moments the call timer shows, as the call's status moves: connected once, frozen at
// the first hang-up, counting on after a return to connected, gone with the call.
TEST(CallStateMoments, FollowTheOngoingCallsStatus) {
    const QDateTime t0 = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone::utc());
    // Each step gives a status, its time in seconds after t0, and the moments expected afterwards,
    // with an empty value meaning no moment.
    struct Step {
        CallStatus status;
        int at;
        std::optional<int> connectedAt, hangingUpAt;
    };
    // Traced: connected at 10 sets connectedAt to 10 and keeps it at 15. Disconnecting at 20 sets
    // hangingUpAt to 20 and keeps it at 25. Connected at 30 clears hangingUpAt but keeps
    // connectedAt at 10. Ended at 40 clears both.
    const Step steps[] = {
        {CallStatus::connecting, 0, std::nullopt, std::nullopt},
        {CallStatus::disconnecting, 1, std::nullopt, std::nullopt},  // never connected
        {CallStatus::connected, 10, 10, std::nullopt},
        {CallStatus::connected, 15, 10, std::nullopt},
        {CallStatus::disconnecting, 20, 10, 20},
        {CallStatus::disconnecting, 25, 10, 20},
        {CallStatus::connected, 30, 10, std::nullopt},
        {CallStatus::ended, 40, std::nullopt, std::nullopt},
    };
    CallState state = CallState{}.withOngoingCall(AppCallData::fromJson(json(kIncomingCall)));
    const auto at = [&](std::optional<int> s) { return s ? std::optional(t0.addSecs(*s)) : std::nullopt; };
    for (const Step &step : steps) {
        state = state.withCallStatus(step.status, t0.addSecs(step.at));
        EXPECT_EQ(state.ongoingCall->callStatus, step.status);
        EXPECT_EQ(state.connectedAt, at(step.connectedAt)) << step.at;
        EXPECT_EQ(state.hangingUpAt, at(step.hangingUpAt)) << step.at;
    }
    // From the ended call, connected at t0 sets connectedAt to t0 again.
    state = state.withCallStatus(CallStatus::connected, t0);
    AppCallData next = *state.ongoingCall;
    next.uuid = QStringLiteral("another call");
    // Replacing the call with the same uuid keeps connectedAt, while a different uuid or no call
    // clears it.
    EXPECT_EQ(state.withOngoingCall(state.ongoingCall->withIsScreenSharing(false)).connectedAt, t0);
    EXPECT_FALSE(state.withOngoingCall(next).connectedAt);
    EXPECT_FALSE(state.withOngoingCall(std::nullopt).connectedAt);
}

// muted, isSpeakerOn and showCallScreen must be present booleans; a null appState falls back to
// foreground.
TEST(CallStateJson, RequiresItsThreeFlagsAndDefaultsTheRest) {
    const CallState read = CallState::fromJson(
        json(R"({"muted":false,"isSpeakerOn":true,"showCallScreen":true,"appState":null,"ongoingCall":null})"));
    EXPECT_TRUE(read.isSpeakerOn);
    EXPECT_EQ(read.appState, QStringLiteral("foreground"));
    EXPECT_FALSE(read.audioBridgeConnected);
    // The broken inputs are: muted missing, muted not a boolean, showCallScreen null, and an
    // ongoing call without a state.
    for (const char *broken :
         {R"({"isSpeakerOn":true,"showCallScreen":true})", R"({"muted":"no","isSpeakerOn":true,"showCallScreen":true})",
          R"({"muted":false,"isSpeakerOn":false,"showCallScreen":null})",
          R"({"muted":false,"isSpeakerOn":false,"showCallScreen":true,"ongoingCall":{"uuid":"u"}})"}) {
        EXPECT_THROW(CallState::fromJson(json(broken)), ChatRecordError) << broken;
    }
}

TEST(GetCallStatusJson, TruncatesNumbersAndKnowsTheFinalStatuses) {
    // clientId 12.0 reads as 12 and caller 7.9 as 7. A start at 10:00 with a +02:00 offset equals
    // 08:00 UTC, and a null endedAt reads as empty.
    const GetCallStatus status = GetCallStatus::fromJson(json(R"({
        "callId": "c-42", "startedAt": "2024-05-01T10:00:00+02:00", "endedAt": null,
        "acceptedAt": "2024-05-01T08:00:05Z", "acceptedByDeviceId": "dev", "clientId": 12.0,
        "clientName": "Ada", "caller": 7.9, "callerName": "Bea", "callStatus": "Accepted"})"));
    EXPECT_EQ(status.clientId, 12);
    EXPECT_EQ(status.caller, 7);
    EXPECT_EQ(status.startedAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    EXPECT_FALSE(status.endedAt);
    EXPECT_EQ(GetCallStatus::fromJson(status.toJson()), status);
    // A startedAt that is not a date makes the record unreadable.
    EXPECT_THROW(GetCallStatus::fromJson(json(R"({"callId":"c","startedAt":"x","clientId":1,"clientName":"a",
                                                   "caller":2,"callerName":"b"})")),
                 ChatRecordError);

    // Only these three words count as final; the others, and a missing status, do not.
    for (const char *word : {"Hangup", "Rejected", "Finished"}) {
        EXPECT_TRUE(GetCallStatus::isFinalStatus(QString::fromLatin1(word))) << word;
    }
    for (const char *word : {"Created", "Started", "Ringing", "Accepted", "Not Answer"}) {
        EXPECT_FALSE(GetCallStatus::isFinalStatus(QString::fromLatin1(word))) << word;
    }
    EXPECT_FALSE(GetCallStatus::isFinalStatus(std::nullopt));
}

TEST(AccountRecordsJson, SignInReplyAndProfile) {
    // An id of 5.0 reads as 5. The text form hides the tokens, and a reply without a refresh token
    // is refused.
    const LoginResponse reply = LoginResponse::fromJson(
        json(R"({"id": 5.0, "accessToken": "a", "refreshToken": "r", "isEmailVerified": false})"));
    EXPECT_EQ(reply.id, 5);
    EXPECT_FALSE(reply.toString().contains(QStringLiteral("a,")));
    EXPECT_THROW(LoginResponse::fromJson(json(R"({"id": 5, "accessToken": "a", "isEmailVerified": true})")),
                 ChatRecordError);

    // A profile without isDeveloper or profilePicture reads them as false and empty, and a
    // createdAt with milliseconds parses to a UTC time.
    const GetClientResponse client = GetClientResponse::fromJson(json(R"({
        "id": 5, "name": "Ada", "email": "ada@example.test", "isEmailVerified": true,
        "createdAt": "2024-01-02T03:04:05.000Z", "language": null})"));
    EXPECT_FALSE(client.isDeveloper);
    EXPECT_FALSE(client.profilePicture);
    EXPECT_EQ(client.createdAt, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_EQ(GetClientResponse::fromJson(client.toJson()), client);
}

TEST(AuthStateJson, KeepsEveryFieldButTheTokens) {
    AuthState state;
    state.isLoggedIn = true;
    state.accessToken = QStringLiteral("access-secret");
    state.refreshToken = QStringLiteral("refresh-secret");
    state.clientId = 77;
    state.clientName = QStringLiteral("Ada");
    state.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    state.localPushMessageTokens = {PushMessageToken{QStringLiteral("t"), QStringLiteral("macos"), false, {}}};
    state.isDeveloper = true;

    // Written JSON drops both tokens, so reading it back gives the same state without tokens, and
    // the text form names neither token value.
    const QJsonObject written = state.toJson();
    EXPECT_FALSE(written.contains(QStringLiteral("accessToken")));
    EXPECT_FALSE(written.contains(QStringLiteral("refreshToken")));
    EXPECT_EQ(AuthState::fromJson(written), state.withTokens(std::nullopt, std::nullopt));
    EXPECT_FALSE(state.toString().contains(QStringLiteral("secret")));

    // A null isLoggedIn reads as false, a clientId of 9.7 truncates to 9, and missing push tokens
    // read as an empty list.
    const AuthState sparse = AuthState::fromJson(json(R"({"isLoggedIn": null, "clientId": 9.7})"));
    EXPECT_FALSE(sparse.isLoggedIn);
    EXPECT_EQ(sparse.clientId, 9);
    EXPECT_TRUE(sparse.localPushMessageTokens.isEmpty());
}

}  // namespace
