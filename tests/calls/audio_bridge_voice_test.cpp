#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>

#include "blocs/voip/audio_bridge_voice.h"
#include "event_loop.h"
#include "fake_janus_gateway.h"
#include "fake_webrtc_engine.h"
#include "relvane/core/janus_logger.h"

using namespace std::chrono_literals;
using relvane::testing::FakeJanusGateway;
using relvane::testing::FakeWebRtcEngine;

namespace {

QJsonObject audioBridgeEvent(const QJsonValue &handle, const QJsonValue &transaction, const QJsonObject &data) {
    QJsonObject event{{QStringLiteral("janus"), QStringLiteral("event")},
                      {QStringLiteral("sender"), handle},
                      {QStringLiteral("plugindata"),
                       QJsonObject{{QStringLiteral("plugin"), QStringLiteral("janus.plugin.audiobridge")},
                                   {QStringLiteral("data"), data}}}};
    if (!transaction.isUndefined()) {
        event.insert(QStringLiteral("transaction"), transaction);
    }
    return event;
}

// The room's answer to the client's own join carries the client's id; another participant
// entering is announced with a "joined" that has none (as the real gateway sends it).
QJsonObject answerToTheJoin() {
    return {{QStringLiteral("audiobridge"), QStringLiteral("joined")},
            {QStringLiteral("room"), QStringLiteral("call-1")},
            {QStringLiteral("id"), 4242},
            {QStringLiteral("participants"), QJsonArray()}};
}
QJsonObject agentEntered() {
    return {
        {QStringLiteral("audiobridge"), QStringLiteral("joined")},
        {QStringLiteral("room"), QStringLiteral("call-1")},
        {QStringLiteral("participants"), QJsonArray{QJsonObject{{QStringLiteral("id"), 77},
                                                                {QStringLiteral("display"), QStringLiteral("Agent")},
                                                                {QStringLiteral("setup"), false}}}}};
}

struct SameTurnCase {
    const char *name;
    bool answerFirst;
};

class TheVoiceSetUp : public ::testing::TestWithParam<SameTurnCase> {};

// The room's answer and another participant's arrival reach the client in one frame burst
// while the set-up waits for the room, so both are handled in one turn of the event loop.
TEST_P(TheVoiceSetUp, SettlesOnceWhenTheRoomAnswersAndAnotherParticipantEntersInOneTurn) {
    relvane::JanusLogger::instance().setLevel(relvane::JanusLogger::Level::Warning);
    FakeJanusGateway gateway;
    gateway.setHandler([&](const QJsonObject &request, const FakeJanusGateway::Reply &reply) {
        gateway.defaultReply(request, reply);
        const QJsonObject body = request.value(QStringLiteral("body")).toObject();
        if (body.value(QStringLiteral("request")).toString() != u"join") {
            return;
        }
        const QJsonValue handle = request.value(QStringLiteral("handle_id"));
        const QJsonObject answer =
            audioBridgeEvent(handle, request.value(QStringLiteral("transaction")), answerToTheJoin());
        const QJsonObject entered = audioBridgeEvent(handle, QJsonValue::Undefined, agentEntered());
        // After the join's acknowledgement, once the set-up waits for the room.
        QTimer::singleShot(50ms, &gateway, [&gateway, answer, entered] {
            gateway.push(GetParam().answerFirst ? answer : entered);
            gateway.push(GetParam().answerFirst ? entered : answer);
        });
    });

    auto engine = std::make_shared<FakeWebRtcEngine>();
    AudioBridgeVoice::Options options;
    options.engine = [engine] { return engine; };
    options.hasMicrophone = [] { return true; };
    options.joinTimeout = 10s;
    AudioBridgeVoice voice(options);
    QSignalSpy participants(&voice, &VoiceConnection::participantsChanged);

    VoiceCallParams params{QStringLiteral("call-1"), QStringLiteral("Client"), QStringLiteral("1234"), QString(),
                           gateway.url()};
    EXPECT_NO_THROW(testing_support::await(voice.setup(params, {}), 20s));
    ASSERT_TRUE(voice.hasBridge());
    EXPECT_EQ(gateway.requestsOf(QStringLiteral("message")).size(), 2) << "one join, one configure";
    ASSERT_TRUE(testing_support::drainEvents());
    ASSERT_FALSE(participants.isEmpty());
    const auto last = participants.last().at(0).value<QMap<QString, relvane::AudioBridgeParticipants>>();
    EXPECT_TRUE(last.contains(QStringLiteral("77")));
    testing_support::await(voice.dispose(), 20s);
}

INSTANTIATE_TEST_SUITE_P(AudioBridgeVoice, TheVoiceSetUp,
                         ::testing::Values(SameTurnCase{"AnswerFirst", true}, SameTurnCase{"ArrivalFirst", false}),
                         [](const auto &param) { return std::string(param.param.name); });

}  // namespace
