// The acceptance rules of remote-control command texts.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "remote_control/remote_control_event.h"

namespace {

QString command(const QString &members) {
    return QStringLiteral(R"({"type":"tactora","version":1,"id":"c1","timestamp":1700000000000,%1})").arg(members);
}

struct ParseCase {
    const char *name;
    QString text;
    bool accepted;
};

// Test names and failures show the row's name, not its bytes.
void PrintTo(const ParseCase &c, std::ostream *os) {
    *os << c.name;
}

class ParseEvent : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEvent, AcceptsOnlyWellFormedCommands) {
    const ParseCase &c = GetParam();
    EXPECT_EQ(parseEvent(c.text).has_value(), c.accepted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseEvent,
    ::testing::Values(
        ParseCase{"tap", command(R"("action":"tap","params":{"x":0.5,"y":0.5})"), true},
        ParseCase{"type in another case",
                  R"({"type":"Tactora","version":1,"id":"a","timestamp":1,"action":"tap","params":{}})", false},
        ParseCase{"type missing", R"({"version":1,"id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{"type a number", R"({"type":7,"version":1,"id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{"rightClick is not an action", command(R"("action":"rightClick")"), false},
        ParseCase{"unknown action", command(R"("action":"format_disk")"), false},
        ParseCase{"action in another case", command(R"("action":"Tap")"), false},
        ParseCase{"action a number", command(R"("action":3)"), false},
        ParseCase{"action missing", command(R"("extra":true)"), false},
        ParseCase{"no params", command(R"("action":"pressEnter")"), true},
        ParseCase{"null params", command(R"("action":"pressEnter","params":null)"), true},
        ParseCase{"params a list", command(R"("action":"pressEnter","params":[])"), false},
        ParseCase{"params a text", command(R"("action":"pressEnter","params":"x")"), false},
        ParseCase{"version as text", R"({"type":"tactora","version":"1","id":"a","timestamp":1,"action":"tap"})",
                  false},
        ParseCase{"version null", R"({"type":"tactora","version":null,"id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{"no version", R"({"type":"tactora","id":"a","timestamp":1,"action":"tap"})", false},
        ParseCase{"no id", R"({"type":"tactora","version":1,"timestamp":1,"action":"tap"})", false},
        ParseCase{"id a number", R"({"type":"tactora","version":1,"id":5,"timestamp":1,"action":"tap"})", false},
        ParseCase{"no timestamp", R"({"type":"tactora","version":1,"id":"a","action":"tap"})", false},
        ParseCase{"timestamp as text", R"({"type":"tactora","version":1,"id":"a","timestamp":"1","action":"tap"})",
                  false},
        ParseCase{"extra members", command(R"("action":"tap","params":{},"sender":"agent","x":[1])"), true},
        ParseCase{"a JSON array", R"([{"type":"tactora"}])", false}, ParseCase{"a JSON number", "42", false},
        ParseCase{"a JSON text", R"("tactora")", false}, ParseCase{"not JSON", "tap 0.5 0.5", false},
        ParseCase{"truncated JSON", R"({"type":"tactora","version":1,)", false}, ParseCase{"empty", "", false},
        ParseCase{"oversized", command(R"("action":"inputText","params":{"text":")" + QString(1100000, 'a') + "\"}"),
                  false}),
    [](const ::testing::TestParamInfo<ParseCase> &param) {
        std::string name = param.param.name;
        for (char &ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

TEST(ParseEventValues, ReadsEveryMemberAndTruncatesNumbers) {
    const auto event = parseEvent(QStringLiteral(
        R"({"type":"tactora","version":1.9,"id":"c-7","timestamp":1700000000123.8,"action":"tap","params":{"x":0.25}})"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, "tactora");
    EXPECT_EQ(event->version, 1);
    EXPECT_EQ(event->id, "c-7");
    EXPECT_EQ(event->timestamp, 1700000000123);
    EXPECT_EQ(event->action, "tap");
    EXPECT_EQ(event->params.value("x").toDouble(), 0.25);

    EXPECT_EQ(parseEvent(command(R"("action":"tap")").replace("\"version\":1", "\"version\":-2.7"))->version, -2);
    EXPECT_TRUE(parseEvent(command(R"("action":"tap","params":null)"))->params.isEmpty());
    // Any version is accepted while the shape fits.
    EXPECT_EQ(parseEvent(command(R"("action":"tap")").replace("\"version\":1", "\"version\":99"))->version, 99);
}

TEST(ParseEventValues, AcceptsEachOfTheThirtyThreeActions) {
    ASSERT_EQ(remoteControlActions().size(), 33);
    for (const QString &action : remoteControlActions()) {
        EXPECT_TRUE(parseEvent(command(QStringLiteral(R"("action":"%1")").arg(action)))) << action.toStdString();
    }
}

TEST(ParseEventValues, WritesTheSixMembersBack) {
    const auto event = parseEvent(command(R"("action":"pressKey","params":{"key":"a"},"extra":1)"));
    ASSERT_TRUE(event);
    const QJsonObject json = event->toJson();
    EXPECT_EQ(json.keys(), (QStringList{"action", "id", "params", "timestamp", "type", "version"}));
    EXPECT_EQ(RemoteControlEvent::fromJson(json), *event);
    EXPECT_THROW(RemoteControlEvent::fromJson(QJsonObject{{"type", "tactora"}}), RemoteControlFormatError);
}

}  // namespace
