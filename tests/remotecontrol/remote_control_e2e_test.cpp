// Remote control end to end: an agent on the real gateway (private network namespaces)
// sends commands over the call's TextRoom; this client's transport, gate and handler drive
// the real X11 input plug-in on a private Xvfb, observed with xdotool and a test window.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include "agent_room.h"
#include "engine/debug_print.h"
#include "engine/engine.h"
#include "relvane/plugin/plugin_kinds.h"
#include "relvane/transport/janus_transport.h"
#include "remote_control/consent/input_permission.h"
#include "remote_control/consent/remote_control_backend.h"
#include "remote_control/consent/remote_control_consent.h"
#include "remote_control/consent/remote_control_prompts.h"
#include "remote_control/remote_control_gate.h"
#include "remote_control/remote_control_handler.h"
#include "remote_control/shared_area.h"
#include "remote_control/text_room/text_room_transport.h"
#include "tactora.h"
#include "tactora_registration.h"

namespace {

using namespace std::chrono_literals;
using relvane::testing::GatewayEnv;
using relvane::testing::Participant;
using relvane::testing::settleVoid;
using relvane::testing::waitFor;

const QString kPin = QStringLiteral("4711");

QPoint pointer() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    xdotool.waitForFinished(10000);
    QPoint point(-1, -1);
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            point.setX(line.mid(2).toInt());
        if (line.startsWith("Y="))
            point.setY(line.mid(2).toInt());
    }
    return point;
}

void movePointer(int x, int y) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

// The user's side of the consent: a window, "proceed", and the share already running.
class ProceedingPrompts : public RemoteControlPrompts {
public:
    bool hasWindow() const override { return true; }
    QCoro::Task<bool> askConsent(QString) override { co_return true; }
    void dismissConsent() override {}
    QCoro::Task<bool> showDisclosure() override { co_return true; }
    void dismissDisclosure() override {}
    void tell(const QString &) override {}
};

class RecordingBackend : public RemoteControlBackend {
public:
    QStringList posted;
    QCoro::Task<void> reject(QString callId, std::optional<QString>) override {
        posted.append("reject " + callId);
        co_return;
    }
    QCoro::Task<void> granted(QString callId) override {
        posted.append("granted " + callId);
        co_return;
    }
};

// A window on the shared screen: a line for typed text above a long text to scroll.
class TargetWindow : public QWidget {
public:
    TargetWindow() {
        auto *column = new QVBoxLayout(this);
        line = new QLineEdit(this);
        text = new QPlainTextEdit(this);
        QStringList lines;
        for (int i = 0; i < 400; ++i) lines.append(QStringLiteral("line %1").arg(i));
        text->setPlainText(lines.join('\n'));
        column->addWidget(line);
        column->addWidget(text, 1);
    }
    QLineEdit *line;
    QPlainTextEdit *text;
};

class RemoteControlEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        env = GatewayEnv::fromEnvironment();
        ASSERT_FALSE(env.url.isEmpty()) << "run through tests/support/janus/scripts/with_janus.sh";
        DebugPrint::setSink([this](const QString &line) { logged.append(line); });
        registerTactoraPlugin(*engine.registry());
        handler.setAreaSource([this]() -> std::optional<QRectF> { return area.of(shared); });

        window.setGeometry(0, 0, 1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));

        room = QStringLiteral("call-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        agent = std::make_unique<AgentRoom>(env, room, kPin);
        ASSERT_TRUE(agent->open()) << "the agent could not open the room";
        client = std::make_unique<Participant>(env, 440);
        ASSERT_TRUE(client->open());
        ASSERT_TRUE(settleVoid(transport.setup(*client->session(), room, kPin)));
        ASSERT_TRUE(waitFor([&] { return transport.dispatcher() && transport.dispatcher()->isJoined(); }, 30s))
            << "the transport did not join";
        ownHandle = clientTextRoom();
        ASSERT_NE(ownHandle, nullptr);
    }
    void TearDown() override {
        settleVoid(transport.dispose(), nullptr, 10s);
        client.reset();
        agent.reset();
        DebugPrint::setSink({});
    }

    relvane::JanusTextRoomPlugin *clientTextRoom() const {
        for (const auto &handle : client->session()->pluginHandles()) {
            if (auto *textRoom = qobject_cast<relvane::JanusTextRoomPlugin *>(handle.data()))
                return textRoom;
        }
        return nullptr;
    }
    bool grant() {
        RemoteControlConsent::Services s;
        s.backend = &backend;
        s.gate = &gate;
        s.permission = &permission;
        s.prompts = [this] { return &prompts; };
        s.ongoingCall = [this] {
            AppCallData call;
            call.uuid = room;
            call.isScreenSharing = true;
            return std::optional<AppCallData>(call);
        };
        RemoteControlConsent consent(s);
        if (!settleVoid(consent.requested(room, QStringLiteral("Agent")))) {
            return false;
        }
        return gate.isOpenFor(room);
    }
    // Waits until the client has read `count` lines containing `marker` in all.
    bool seen(const QString &marker, int count = 1) {
        return waitFor([&] { return logged.filter(marker).size() >= count; }, 15s);
    }

    GatewayEnv env;
    QStringList logged;
    engine::Engine engine;
    Tactora tactora{engine.messenger()};
    RemoteControlHandler handler{tactora};
    RemoteControlGate gate{handler};
    TextRoomTransport transport{handler, gate,
                                TextRoomTransport::Options{{}, [this](const QString &line) { logged.append(line); }}};
    TactoraInputPermission permission{tactora};
    ProceedingPrompts prompts;
    RecordingBackend backend;
    SharedArea area{SharedArea::x11()};
    std::optional<SharedSource> shared = SharedSource{SharedSource::Kind::Screen, QRect(0, 0, 1280, 800), 0};
    TargetWindow window;
    QString room;
    std::unique_ptr<AgentRoom> agent;
    std::unique_ptr<Participant> client;
    relvane::JanusTextRoomPlugin *ownHandle = nullptr;
};

TEST_F(RemoteControlEndToEnd, NothingMovesBeforeTheGrantAndAfterItTapsTypingAndScrollingLand) {
    // The agent hears of the join from the gateway, after the client's own reply.
    EXPECT_TRUE(waitFor(
        [&] { return agent->joins().filter(QRegularExpression("^app_[0-9a-f]{8}/Velmora App$")).size() == 1; }, 10s))
        << agent->joins().join(", ").toStdString();

    movePointer(5, 5);
    agent->send(AgentRoom::command("tap", {{"x", 0.5}, {"y", 0.5}}));
    ASSERT_TRUE(seen("Refused tap"));
    EXPECT_EQ(pointer(), QPoint(5, 5));

    ASSERT_TRUE(grant());
    EXPECT_EQ(backend.posted, QStringList{"granted " + room});

    agent->send(AgentRoom::command("tap", {{"x", 0.25}, {"y", 0.75}}));
    ASSERT_TRUE(waitFor([] { return pointer() == QPoint(320, 600); }, 15s)) << pointer().x() << "," << pointer().y();

    // Typing: tap into the line, then type.
    const QPoint line = window.line->mapToGlobal(window.line->rect().center());
    agent->send(AgentRoom::command("tap", {{"x", line.x() / 1280.0}, {"y", line.y() / 800.0}}));
    agent->send(AgentRoom::command("inputText", {{"text", "hello remote"}}));
    ASSERT_TRUE(waitFor([&] { return window.line->text() == QLatin1String("hello remote"); }, 15s))
        << window.line->text().toStdString();

    // Scrolling the long text.
    const int before = window.text->verticalScrollBar()->value();
    const QPoint middle = window.text->mapToGlobal(window.text->rect().center());
    agent->send(AgentRoom::command(
        "scroll", {{"x", middle.x() / 1280.0}, {"y", middle.y() / 800.0}, {"deltaY", 0.3}, {"duration", 100}}));
    ASSERT_TRUE(waitFor([&] { return window.text->verticalScrollBar()->value() != before; }, 15s));
}

TEST_F(RemoteControlEndToEnd, PositionsLandOnTheSharedWindow) {
    ASSERT_TRUE(grant());
    TargetWindow shown;
    shown.setGeometry(200, 100, 640, 400);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown, 10000));
    shared = SharedSource{SharedSource::Kind::Window, {}, static_cast<quint64>(shown.winId())};
    const QRectF frame = *area.of(shared);
    agent->send(AgentRoom::command("tap", {{"x", 0.5}, {"y", 0.5}}));
    const QPoint expected = (frame.topLeft() + QPointF(0.5 * frame.width(), 0.5 * frame.height())).toPoint();
    ASSERT_TRUE(waitFor([&] { return pointer() == expected; }, 15s))
        << pointer().x() << "," << pointer().y() << " expected " << expected.x() << "," << expected.y();
}

TEST_F(RemoteControlEndToEnd, EchoesOfOurOwnMessagesAndOutOfRangeCommandsRunNothing) {
    ASSERT_TRUE(grant());
    int echoes = 0;
    QObject::connect(ownHandle, &relvane::JanusPlugin::dataChannelMessages, ownHandle,
                     [&](const relvane::DataChannelMessage &m) {
                         if (m.text.contains(transport.username()) && m.text.contains("\"message\""))
                             ++echoes;
                     });
    movePointer(7, 7);
    ownHandle->sendData(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"textroom", "message"},
                                                    {"transaction", "echo-1"},
                                                    {"room", room},
                                                    {"text", AgentRoom::command("tap", {{"x", 0.5}, {"y", 0.5}})}})
                              .toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(waitFor([&] { return echoes == 1; }, 15s)) << "the gateway did not echo";
    agent->send(AgentRoom::command("tap", {{"x", 1.5}, {"y", 0.5}}));
    agent->send(AgentRoom::command("longPress", {{"x", 0.5}, {"y", 0.5}, {"duration", -1}}));
    ASSERT_TRUE(seen("[RemoteControlHandler] dropped", 2));
    QTest::qWait(300);
    EXPECT_EQ(pointer(), QPoint(7, 7));
}

TEST_F(RemoteControlEndToEnd, AfterHangUpOrTheShareEndsNothingRuns) {
    ASSERT_TRUE(grant());
    RemoteControlConsent consent(RemoteControlConsent::Services{&backend, &gate, &permission, {}, {}, {}, {}, {}});
    consent.stop(QStringLiteral("this client ended the call"));  // the hang-up
    movePointer(9, 9);
    agent->send(AgentRoom::command("tap", {{"x", 0.5}, {"y", 0.5}}));
    ASSERT_TRUE(seen("Refused tap"));
    EXPECT_EQ(pointer(), QPoint(9, 9));

    ASSERT_TRUE(grant());
    agent->send(AgentRoom::command("tap", {{"x", 0.1}, {"y", 0.1}}));
    ASSERT_TRUE(waitFor([] { return pointer() == QPoint(128, 80); }, 15s));
    ASSERT_TRUE(settleVoid(transport.dispose(), nullptr, 10s));  // the share's teardown
    EXPECT_FALSE(gate.isOpen());
    agent->send(AgentRoom::command("tap", {{"x", 0.5}, {"y", 0.5}}));
    QTest::qWait(1000);
    EXPECT_EQ(pointer(), QPoint(128, 80));
}

}  // namespace
