/*
 * Tests how plugin event payloads become typed events or errors. Each RuleCase wraps a JSON data
 * object in a gateway event message, passes it to classifyPluginEvent for one plugin kind, and
 * checks one of three outcomes: a typed class name, an error, or a drop. Further tests pin the
 * exact text form of JanusError, how fromMap takes code, message, event and plugin name from flat
 * or nested data, the members and text forms of several typed events, and that a member of the
 * wrong type throws EventParseError.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "relvane/events/audiobridge_events.h"
#include "relvane/events/schema_events.h"
#include "relvane/events/typed_event_rules.h"
#include "relvane/events/videoroom_events.h"

using namespace relvane;

namespace {

// Text that is not a JSON object yields an empty object, not a failure.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Builds the envelope classifyPluginEvent reads: janus set to event, a sender number, and
// plugindata holding the plugin name beside the data object.
QJsonObject message(const QJsonObject &data, const char *plugin) {
    return {{QStringLiteral("janus"), QStringLiteral("event")},
            {QStringLiteral("sender"), 5},
            {QStringLiteral("plugindata"),
             QJsonObject{{QStringLiteral("plugin"), QLatin1String(plugin)}, {QStringLiteral("data"), data}}}};
}

struct RuleCase {
    PluginKind kind;
    const char *data;
    const char *expected;  // the typed class, "error", or "" for dropped
};

// Test names and failures show the event, not the row's bytes.
void PrintTo(const RuleCase &c, std::ostream *os) {
    *os << c.data << " -> " << (*c.expected != '\0' ? c.expected : "dropped");
}

class RuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RuleTest, TheFirstMatchingRuleDecides) {
    const RuleCase c = GetParam();
    const TypedEventOutcome outcome =
        classifyPluginEvent(c.kind, message(json(c.data), "janus.plugin.x"), std::nullopt);
    const QString expected = QLatin1String(c.expected);
    // An empty expectation means the event must be neither typed nor reported as an error.
    if (expected.isEmpty()) {
        EXPECT_TRUE(outcome.isDropped());
    } else if (expected == QLatin1String("error")) {
        // Error rows check only that an error exists; its code and text are covered by the tests
        // further down.
        ASSERT_TRUE(outcome.error);
    } else {
        // Streaming c.data shows which JSON row failed to type.
        ASSERT_TRUE(outcome.event) << c.data;
        // The typed payload reports its own class through typeName, which is compared with the
        // row's class name.
        EXPECT_EQ(outcome.event->event.plugindata->typed->typeName(), expected);
    }
}

// Paired rows show which member decides. An AudioBridge event with result ok types as configured,
// but once participants is also present it types as new participants. A VideoRoom leaving member
// gives a leaving event when it is 42, yet the row is dropped when it is the text ok. An
// error_code member makes the outcome an error for AudioBridge, VideoRoom and Sip, while an
// unknown audiobridge value or a TextRoom result is dropped.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTest,
    ::testing::Values(
        RuleCase{PluginKind::AudioBridge, R"({"audiobridge":"joined","room":"r","id":7,"participants":[]})",
                 "AudioBridgeJoinedEvent"},
        RuleCase{PluginKind::AudioBridge, R"({"audiobridge":"event","result":"ok"})", "AudioBridgeConfiguredEvent"},
        RuleCase{PluginKind::AudioBridge, R"({"audiobridge":"event","result":"ok","participants":[]})",
                 "AudioBridgeNewParticipantsEvent"},
        RuleCase{PluginKind::AudioBridge, R"({"audiobridge":"event","room":"r","leaving":"abc"})",
                 "AudioBridgeLeavingEvent"},
        RuleCase{PluginKind::AudioBridge,
                 R"({"audiobridge":"event","room":"r","error_code":485,"error":"No such room"})", "error"},
        RuleCase{PluginKind::AudioBridge, R"({"audiobridge":"stopped-talking","id":5})", "AudioBridgeTalkingEvent"},
        RuleCase{PluginKind::AudioBridge, R"({"audiobridge":"destroyed","room":"r"})", "AudioBridgeDestroyedEvent"},
        RuleCase{PluginKind::AudioBridge, R"({"audiobridge":"something-else"})", ""},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"joined","room":"r","id":"p","private_id":9,"publishers":[]})",
                 "VideoRoomJoinedEvent"},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"event","leaving":"ok"})", ""},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"event","leaving":42})", "VideoRoomLeavingEvent"},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"event","unpublished":3})", "VideoRoomUnPublishedEvent"},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"event","configured":"ok"})", "VideoRoomConfigured"},
        RuleCase{PluginKind::VideoRoom,
                 R"({"videoroom":"event","publishers":[{"id":"a","streams":[{"type":"video","mid":"0"}]}]})",
                 "VideoRoomNewPublisherEvent"},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"updated","streams":[]})", "VideoRoomUpdatedEvent"},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"attached","room":"r"})", "VideoRoomAttachedEvent"},
        RuleCase{PluginKind::VideoRoom, R"({"videoroom":"event","error_code":426,"error":"No such room"})", "error"},
        RuleCase{PluginKind::VideoCall, R"({"videocall":"event","result":{"event":"registered","username":"u"}})",
                 "VideoCallRegisteredEvent"},
        RuleCase{PluginKind::VideoCall, R"({"videocall":"event","result":{"list":["a"]}})",
                 "VideoCallRegisteredListEvent"},
        RuleCase{PluginKind::Sip, R"({"sip":"event","result":{"event":"hangup","code":200,"reason":"BYE"}})",
                 "SipHangupEvent"},
        RuleCase{PluginKind::Sip, R"({"sip":"event","call_id":"c","result":{"event":"ringing"}})", "SipRingingEvent"},
        RuleCase{PluginKind::Sip, R"({"sip":"event","error_code":440})", "error"},
        RuleCase{PluginKind::Streaming, R"({"streaming":"event","result":{"status":"preparing"}})",
                 "StreamingPluginPreparingEvent"},
        RuleCase{PluginKind::TextRoom, R"({"textroom":"event","result":"ok"})", ""}),
    [](const ::testing::TestParamInfo<RuleCase> &param) {
        // The name is the row index plus the expected class, with Dropped for an empty expectation
        // and Error for error rows. The index keeps names unique where rows share an outcome, e.g.
        // 4_Error, 16_Error and 21_Error.
        const std::string expected = *param.param.expected ? param.param.expected : "Dropped";
        return std::to_string(param.index) + "_" + (expected == "error" ? std::string("Error") : expected);
    });

TEST(TypedEvents, ErrorsHaveTheTextFormCallersSearch) {
    const TypedEventOutcome outcome = classifyPluginEvent(
        PluginKind::AudioBridge,
        message(json(R"({"audiobridge":"event","room":"r","error_code":485,"error":"No such room"})"),
                "janus.plugin.audiobridge"),
        std::nullopt);
    ASSERT_TRUE(outcome.error);
    // The expected text fixes order, spacing and the trailing comma. The event shows as null
    // because this data carries no event.
    EXPECT_EQ(
        outcome.error->toString(),
        QStringLiteral("JanusError{ error_code: 485, error: No such room, pluginName: audiobridge, event: null,}"));

    // fromMap also reads an error out of a nested result. code and reason become the error code
    // and message, the result's event becomes event, and the plugin name is sip, the data's member
    // whose value is event.
    const JanusError fromResult =
        JanusError::fromMap(json(R"({"sip":"event","result":{"code":486,"reason":"Busy","event":"hangup"}})"));
    EXPECT_EQ(fromResult.errorCode(), 486);
    EXPECT_EQ(fromResult.error(), QStringLiteral("Busy"));
    EXPECT_EQ(fromResult.pluginName(), QStringLiteral("sip"));
    EXPECT_EQ(fromResult.event(), QStringLiteral("hangup"));
}

TEST(TypedEvents, AnErrorWhoseDataNamesNoPluginIsStillReported) {
    // The envelope names plugin x, yet the error reports videoroom, the data's member whose value
    // is event.
    const TypedEventOutcome outcome = classifyPluginEvent(
        PluginKind::VideoRoom, message(json(R"({"videoroom":"event","error_code":428,"error":"No such feed"})"), "x"),
        std::nullopt);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->pluginName(), QStringLiteral("videoroom"));

    // Data without any member whose value is "event": named after the handle's plugin.
    const JanusError bare = JanusError::fromMap(json(R"({"error_code":1,"error":"x"})"), QStringLiteral("audiobridge"));
    EXPECT_EQ(bare.pluginName(), QStringLiteral("audiobridge"));
}

TEST(TypedEvents, TypedDataReadsItsMembersAndTextForms) {
    const auto joined = AudioBridgeJoinedEvent::fromJson(json(
        R"({"audiobridge":"joined","room":"r","id":"7","participants":[{"id":"9","display":"Agent","setup":true,"muted":false}]})"));
    // participants is optional, so it is checked before it is dereferenced.
    ASSERT_TRUE(joined->participants);
    ASSERT_EQ(joined->participants->size(), 1);
    EXPECT_EQ(joined->participants->first().display, QStringLiteral("Agent"));
    // The text form lists only the audiobridge and room members, not id or participants.
    EXPECT_EQ(joined->toString(), QStringLiteral("AudioBridgeEvent{audiobridge: joined, room: r,}"));
    const auto talking = AudioBridgeTalkingEvent::fromJson(json(R"({"audiobridge":"stopped-talking","id":5})"));
    // stopped-talking reads as talking false, and toJson writes that flag under the key isTalking.
    EXPECT_FALSE(talking->talking);
    EXPECT_EQ(talking->toJson().value(QStringLiteral("isTalking")), QJsonValue(false));
    const auto leaving = VideoRoomLeavingEvent::fromJson(json(R"({"videoroom":"event","room":"r","leaving":42})"));
    // Unlike the AudioBridge form above, this text has a space after the opening brace.
    EXPECT_EQ(leaving->toString(), QStringLiteral("VideoRoomEvent{ videoroom: event, room: r,}"));
    const Streams streams = Streams::fromJson(json(R"({"type":"video","mid":"0","disabled":false})"));
    // Only the start is compared, since the text form goes on with further members.
    EXPECT_TRUE(streams.toString().startsWith(QStringLiteral("Streams(disabled: false, description: null")));
    // A member of the wrong type makes reading fail.
    EXPECT_THROW(AudioBridgeJoinedEvent::fromJson(json(R"({"audiobridge":"joined","display":5})")), EventParseError);
}

}  // namespace
