#include "agent_call.h"

#include "agent_log.h"
#include "agent_voice.h"
#include "fake_backend.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QUuid>

#include <QCoro/QCoroTimer>

#include "relvane/plugin/plugin_kinds.h"
#include "relvane/session/janus_client.h"
#include "relvane/session/janus_session.h"
#include "relvane/transport/websocket_janus_transport.h"
#include "relvane/webrtc/gst/gst_webrtc_engine.h"

using namespace relvane;
using namespace std::chrono_literals;

namespace {

QJsonObject pluginData(const std::optional<QJsonObject> &reply) {
    return reply ? reply->value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject()
                 : QJsonObject{};
}

QJsonObject pluginData(const EventMessage &message) {
    return message.event.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
}

QString transaction() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString text(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

const QStringList kFinal = {QStringLiteral("Rejected"), QStringLiteral("Hangup"), QStringLiteral("Finished"),
                            QStringLiteral("Not Answer")};

}  // namespace

AgentCall::AgentCall(FakeBackend &backend, Options options, qint64 conversationId, qint64 clientId, qint64 agentId,
                     QObject *parent)
    : QObject(parent),
      backend_(backend),
      options_(std::move(options)),
      conversationId_(conversationId),
      clientId_(clientId),
      agentId_(agentId),
      agentName_(backend.store().agentName(agentId)),
      ear_([this](const QString &line) { say(line); }) {}

AgentCall::~AgentCall() {
    running_ = false;
    client_.reset();
}

void AgentCall::start() {
    running_ = true;
    [](QPointer<AgentCall> self) -> QCoro::Task<void> {
        try {
            co_await self->run();
        } catch (const std::exception &e) {
            if (self) {
                self->say(QStringLiteral("the call failed: ") + QString::fromUtf8(e.what()));
            }
        }
        if (self) {
            self->running_ = false;
            Q_EMIT self->finished();
        }
    }(this);
}

void AgentCall::say(const QString &line) const {
    agentLog(callId_.isEmpty() ? line : QStringLiteral("[call %1] %2").arg(callId_.left(8), line));
}

QString AgentCall::status() const {
    return backend_.store().calls.value(callId_).status;
}

bool AgentCall::endedByClient() const {
    return kFinal.contains(status());
}

bool AgentCall::sawConsent(const QString &path) const {
    for (const QJsonObject &event : backend_.store().calls.value(callId_).remoteControlEvents) {
        if (event.value(QStringLiteral("event")).toString() == path) {
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> AgentCall::waitFor(std::function<bool()> done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (running_ && !done()) {
        if (deadline.hasExpired() || endedByClient()) {
            co_return false;
        }
        co_await QCoro::sleepFor(100ms);
    }
    const bool result = running_ && done();
    co_return result;
}

void AgentCall::publishOnCallChannel(const QString &word, const QJsonObject &extra) {
    QJsonObject message = extra;
    message.insert(QStringLiteral("status"), word);
    message.insert(QStringLiteral("callId"), callId_);
    Q_EMIT backend_.published(QStringLiteral("chat:call:") + callId_, message);
}

void AgentCall::announce() {
    const FakeCall call = backend_.store().calls.value(callId_);
    // The record as the service sends it; the gateway token is a per-call random value.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    Q_EMIT secretIssued(QStringLiteral("gateway-token"), token);
    const QJsonObject record{{QStringLiteral("state"), QStringLiteral("incoming")},
                             {QStringLiteral("uuid"), callId_},
                             {QStringLiteral("caller_id"), QString::number(agentId_)},
                             {QStringLiteral("caller_id_type"), QStringLiteral("agent")},
                             {QStringLiteral("caller_name"), agentName_},
                             {QStringLiteral("clientName"), backend_.store().clients.value(clientId_).name},
                             {QStringLiteral("conversationId"), QString::number(conversationId_)},
                             {QStringLiteral("callPin"), pin_},
                             {QStringLiteral("token"), token},
                             {QStringLiteral("endpoint"), options_.gatewayUrl},
                             {QStringLiteral("isScreenSharing"), false}};
    Q_EMIT backend_.published(
        QStringLiteral("chat:") + QString::number(conversationId_),
        QJsonObject{{QStringLiteral("event"), QStringLiteral("incoming_call")}, {QStringLiteral("eventData"), record}});
}

QCoro::Task<void> AgentCall::run() {
    callId_ = backend_.addCall(conversationId_, clientId_, agentId_);
    pin_ = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    Q_EMIT secretIssued(QStringLiteral("call-pin"), pin_);
    say(QStringLiteral("placing a call in conversation %1 through %2").arg(conversationId_).arg(options_.gatewayUrl));

    IceSettings ice;
    if (!options_.localIp.isEmpty()) {
        ice.localAddresses = {options_.localIp};
    }
    gst::PlayoutSettings playout;
    // The agent does not play the client aloud: it measures what arrives.
    playout.audioSink = ear_.start() ? ear_.playout() : QStringLiteral("fakesink sync=false");
    CaptureSettings capture;
    if (!voiceFeed_.start(options_.phrase)) {
        say(options_.phrase.isEmpty()
                ? QStringLiteral("no phrase to speak; a tone instead")
                : QStringLiteral("the phrase %1 cannot be played; a tone instead").arg(options_.phrase));
    }
    capture.microphone = voiceFeed_.microphone();
    engine_ = std::make_shared<gst::GstWebRtcEngine>(ice, playout, capture);
    JanusClient::Options clientOptions;
    clientOptions.engine = engine_;
    client_ = std::make_unique<JanusClient>(new WebSocketJanusTransport(QUrl(options_.gatewayUrl), 30s),
                                            QList<IceServer>{}, std::nullopt, clientOptions);

    const bool opened = co_await openRooms();
    if (!opened) {
        say(QStringLiteral("could not open the call's rooms on the gateway; the call is cancelled"));
        backend_.store().calls[callId_].status = QStringLiteral("Finished");
        Q_EMIT failedToRing(conversationId_);
        co_await leave();
        co_return;
    }
    if (endedByClient()) {  // ended while the rooms were being opened
        say(QStringLiteral("the call ended before it rang (%1)").arg(status()));
        co_await leave();
        co_return;
    }
    announce();
    say(QStringLiteral("ringing the client"));

    const std::function<bool()> isAccepted = [this] { return status() == u"Accepted"; };
    const std::function<bool()> never = [] { return false; };
    const bool accepted = co_await waitFor(isAccepted, options_.ringFor);
    if (!accepted) {
        if (!endedByClient()) {
            FakeCall &call = backend_.store().calls[callId_];
            call.status = QStringLiteral("Not Answer");
            call.endedAt = QDateTime::currentDateTimeUtc();
            publishOnCallChannel(QStringLiteral("Not Answer"));
            say(QStringLiteral("no answer; the call is over"));
        } else {
            say(QStringLiteral("the client declined the call (%1)").arg(status()));
        }
        co_await leave();
        co_return;
    }
    say(QStringLiteral("the client accepted; joining the voice room"));
    const bool talking = co_await joinVoice();
    if (talking) {
        say(QStringLiteral("in the call, speaking"));
        ear_.report();
    }
    watchScreen();

    const bool stillOn = co_await waitFor(never, options_.askControlAfter);
    Q_UNUSED(stillOn);
    if (!endedByClient()) {
        publishOnCallChannel(QStringLiteral("requestRemoteControl"), {{QStringLiteral("agentName"), agentName_}});
        say(QStringLiteral("asked for the screen and remote control"));
        const std::function<bool()> consentAnswered = [this] {
            return sawConsent(QStringLiteral("/remoteControlAccessGranted")) ||
                   sawConsent(QStringLiteral("/rejectRemoteControl"));
        };
        const bool answered = co_await waitFor(consentAnswered, options_.consentWait);
        if (answered && sawConsent(QStringLiteral("/remoteControlAccessGranted"))) {
            say(QStringLiteral("remote control granted"));
            const bool channel = co_await openControlChannel();
            if (channel) {
                co_await movePointer();
            } else {
                say(QStringLiteral("the control channel did not open"));
            }
        } else if (answered) {
            say(QStringLiteral("the client declined remote control"));
        } else if (!endedByClient()) {
            publishOnCallChannel(QStringLiteral("remoteControlCanceled"),
                                 {{QStringLiteral("reason"), QStringLiteral("no answer")}});
            say(QStringLiteral("no answer to the request; withdrew it"));
        }
    }

    if (endedByClient()) {
        say(QStringLiteral("the client ended the call (%1)").arg(status()));
    } else {
        const bool waited = co_await waitFor(never, options_.hangUpAfter);
        Q_UNUSED(waited);
        if (!endedByClient()) {
            FakeCall &call = backend_.store().calls[callId_];
            call.status = QStringLiteral("Hangup");
            call.endedAt = QDateTime::currentDateTimeUtc();
            publishOnCallChannel(QStringLiteral("Hangup"));
            say(QStringLiteral("hung up"));
        } else {
            say(QStringLiteral("the client ended the call (%1)").arg(status()));
        }
    }
    co_await leave();
}

QCoro::Task<bool> AgentCall::openRooms() {
    try {
        session_ = co_await client_->createSession();
        if (session_ == nullptr) {
            co_return false;
        }
        voice_ = co_await session_->attach<JanusAudioBridgePlugin>();
        screenWatch_ = co_await session_->attach<JanusVideoRoomPlugin>();
        control_ = co_await session_->attach<JanusTextRoomPlugin>();
        const QJsonObject voiceRoom{
            {QStringLiteral("request"), QStringLiteral("create")},
            {QStringLiteral("room"), callId_},
            {QStringLiteral("sampling_rate"), 48000},
            {QStringLiteral("pin"), pin_},
            {QStringLiteral("groups"), QJsonArray{QStringLiteral("client"), QStringLiteral("agent")}}};
        const std::optional<QJsonObject> voiceReply = co_await voice_->send(voiceRoom);
        const QJsonObject screenRoom{{QStringLiteral("request"), QStringLiteral("create")},
                                     {QStringLiteral("room"), callId_},
                                     {QStringLiteral("pin"), pin_},
                                     {QStringLiteral("publishers"), 4},
                                     {QStringLiteral("videocodec"), QStringLiteral("vp8")}};
        const std::optional<QJsonObject> screenReply = co_await screenWatch_->send(screenRoom);
        const QJsonObject controlRoom{{QStringLiteral("request"), QStringLiteral("create")},
                                      {QStringLiteral("room"), callId_},
                                      {QStringLiteral("pin"), pin_}};
        const std::optional<QJsonObject> controlReply = co_await control_->send(controlRoom);
        const bool created = pluginData(voiceReply).value(QStringLiteral("audiobridge")).toString() == u"created" &&
                             pluginData(screenReply).value(QStringLiteral("videoroom")).toString() == u"created" &&
                             (pluginData(controlReply).value(QStringLiteral("textroom")).toString() == u"created" ||
                              pluginData(controlReply).value(QStringLiteral("textroom")).toString() == u"success");
        if (!created) {
            say(QStringLiteral("the gateway refused a room: %1 / %2 / %3")
                    .arg(text(pluginData(voiceReply)), text(pluginData(screenReply)), text(pluginData(controlReply))));
        }
        co_return created;
    } catch (const std::exception &e) {
        say(QStringLiteral("gateway unreachable: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

void AgentCall::wireVoice() {
    bool offered = false;
    connect(voice_, &JanusPlugin::handleMessages, this, [this, offered](const EventMessage &message) mutable {
        if (pluginData(message).value(QStringLiteral("audiobridge")).toString() == u"joined" && !offered) {
            offered = true;
            [](QPointer<AgentCall> self, JanusAudioBridgePlugin *h) -> QCoro::Task<void> {
                try {
                    const SessionDescription offer = co_await h->createOffer(false);
                    co_await h->configure(offer);
                } catch (const std::exception &e) {
                    if (self) {
                        self->say(QStringLiteral("voice offer failed: ") + QString::fromUtf8(e.what()));
                    }
                }
            }(this, voice_);
        }
        if (message.jsep && message.jsep->type == u"answer") {
            [](QPointer<AgentCall> self, JanusAudioBridgePlugin *h, SessionDescription answer) -> QCoro::Task<void> {
                try {
                    co_await h->handleRemoteJsep(answer);
                    if (self) {
                        self->voiceAnswered_ = true;
                    }
                } catch (const std::exception &e) {
                    if (self) {
                        self->say(QStringLiteral("voice answer failed: ") + QString::fromUtf8(e.what()));
                    }
                }
            }(this, voice_, *message.jsep);
        }
    });
}

QCoro::Task<bool> AgentCall::joinVoice() {
    wireVoice();
    try {
        const QJsonObject constraints{{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}};
        co_await voice_->initializeMediaDevices(constraints);
        const QJsonObject join{{QStringLiteral("request"), QStringLiteral("join")},
                               {QStringLiteral("room"), callId_},
                               {QStringLiteral("group"), QStringLiteral("agent")},
                               {QStringLiteral("pin"), pin_},
                               {QStringLiteral("display"), agentName_}};
        co_await voice_->send(join);
    } catch (const std::exception &e) {
        say(QStringLiteral("could not join the voice room: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    const std::function<bool()> isAnswered = [this] { return voiceAnswered_; };
    const bool answered = co_await waitFor(isAnswered, 20s);
    co_return answered;
}

void AgentCall::wireScreenWatch() {
    // A publisher that publishes nothing sees every publisher of the room come and go.
    connect(screenWatch_, &JanusPlugin::handleMessages, this, [this](const EventMessage &message) {
        const QJsonArray publishers = pluginData(message).value(QStringLiteral("publishers")).toArray();
        if (publishers.isEmpty() || screen_ != nullptr || !running_) {
            return;
        }
        const QJsonValue feed = publishers.first().toObject().value(QStringLiteral("id"));
        say(QStringLiteral("the client shares the screen; subscribing"));
        [](QPointer<AgentCall> self, QJsonValue feedId) -> QCoro::Task<void> {
            try {
                JanusVideoRoomPlugin *screen = co_await self->session_->attach<JanusVideoRoomPlugin>();
                if (!self) {
                    co_return;
                }
                self->screen_ = screen;
                connect(screen, &JanusPlugin::handleMessages, self, [self, screen](const EventMessage &m) {
                    if (!m.jsep || m.jsep->type != u"offer") {
                        return;
                    }
                    [](QPointer<AgentCall> owner, JanusVideoRoomPlugin *s,
                       SessionDescription offer) -> QCoro::Task<void> {
                        try {
                            co_await s->handleRemoteJsep(offer);
                            const SessionDescription answer = co_await s->createAnswer();
                            const QJsonObject startBody{{QStringLiteral("request"), QStringLiteral("start")}};
                            co_await s->send(startBody, answer);
                            if (owner) {
                                owner->screenSubscribed_ = true;
                                owner->say(QStringLiteral("receiving the client's screen"));
                            }
                        } catch (const std::exception &e) {
                            if (owner) {
                                owner->say(QStringLiteral("screen subscription failed: ") +
                                           QString::fromUtf8(e.what()));
                            }
                        }
                    }(self, screen, *m.jsep);
                });
                const QJsonObject join{
                    {QStringLiteral("request"), QStringLiteral("join")},
                    {QStringLiteral("ptype"), QStringLiteral("subscriber")},
                    {QStringLiteral("room"), self->callId_},
                    {QStringLiteral("pin"), self->pin_},
                    {QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("feed"), feedId}}}}};
                co_await screen->send(join);
            } catch (const std::exception &e) {
                if (self) {
                    self->say(QStringLiteral("screen subscription failed: ") + QString::fromUtf8(e.what()));
                }
            }
        }(this, feed);
    });
}

QCoro::Task<void> AgentCall::watchScreen() {
    wireScreenWatch();
    try {
        const QJsonObject join{{QStringLiteral("request"), QStringLiteral("join")},
                               {QStringLiteral("ptype"), QStringLiteral("publisher")},
                               {QStringLiteral("room"), callId_},
                               {QStringLiteral("pin"), pin_},
                               {QStringLiteral("display"), agentName_}};
        co_await screenWatch_->send(join);
    } catch (const std::exception &e) {
        say(QStringLiteral("could not watch for the screen: ") + QString::fromUtf8(e.what()));
    }
}

void AgentCall::wireControlChannel() {
    const QString username = QStringLiteral("agent-") + QUuid::createUuid().toString(QUuid::Id128);
    connect(control_, &JanusPlugin::dataChannelStates, this, [this, username](DataChannelState state) {
        if (state != DataChannelState::Open) {
            return;
        }
        const QJsonObject join{{QStringLiteral("textroom"), QStringLiteral("join")},
                               {QStringLiteral("transaction"), transaction()},
                               {QStringLiteral("room"), callId_},
                               {QStringLiteral("pin"), pin_},
                               {QStringLiteral("username"), username},
                               {QStringLiteral("display"), agentName_}};
        control_->sendData(text(join));
    });
    connect(control_, &JanusPlugin::dataChannelMessages, this, [this](const DataChannelMessage &m) {
        const QJsonObject message = QJsonDocument::fromJson(m.text.toUtf8()).object();
        if (message.value(QStringLiteral("textroom")).toString() == u"success" &&
            message.contains(QStringLiteral("participants"))) {
            controlJoined_ = true;
        } else if (message.value(QStringLiteral("textroom")).toString() == u"error") {
            say(QStringLiteral("control channel error: ") + message.value(QStringLiteral("error")).toString());
        }
    });
}

QCoro::Task<bool> AgentCall::openControlChannel() {
    wireControlChannel();
    try {
        co_await control_->setup();
    } catch (const std::exception &e) {
        say(QStringLiteral("control channel set-up failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    const std::function<bool()> isJoined = [this] { return controlJoined_; };
    const bool joined = co_await waitFor(isJoined, 20s);
    co_return joined;
}

void AgentCall::sendCommand(const QString &action, const QJsonObject &params) {
    const QJsonObject command{{QStringLiteral("type"), QStringLiteral("tactora")},
                              {QStringLiteral("version"), 1},
                              {QStringLiteral("id"), transaction()},
                              {QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch()},
                              {QStringLiteral("action"), action},
                              {QStringLiteral("params"), params}};
    const QJsonObject message{{QStringLiteral("textroom"), QStringLiteral("message")},
                              {QStringLiteral("transaction"), transaction()},
                              {QStringLiteral("room"), callId_},
                              {QStringLiteral("text"), text(command)}};
    control_->sendData(text(message));
}

QCoro::Task<void> AgentCall::movePointer() {
    // A small square around the centre: the pointer moves (a wheel of zero clicks), nothing
    // is clicked; then one key that changes nothing by itself.
    const QList<QPair<double, double>> corners = {{0.45, 0.45}, {0.55, 0.45}, {0.55, 0.55}, {0.45, 0.55}, {0.5, 0.5}};
    for (const auto &[x, y] : corners) {
        if (!running_ || endedByClient()) {
            co_return;
        }
        sendCommand(QStringLiteral("mouseWheel"), {{QStringLiteral("x"), x},
                                                   {QStringLiteral("y"), y},
                                                   {QStringLiteral("deltaX"), 0},
                                                   {QStringLiteral("deltaY"), 0}});
        say(QStringLiteral("moved the pointer to (%1, %2)").arg(x).arg(y));
        co_await QCoro::sleepFor(400ms);
    }
    sendCommand(QStringLiteral("pressArrowRight"), {});
    say(QStringLiteral("pressed the right arrow key"));
}

QCoro::Task<void> AgentCall::leave() {
    if (session_ == nullptr) {
        co_return;
    }
    JanusSession *session = session_;
    session_ = nullptr;
    const QString room = callId_;
    const QJsonObject destroy{{QStringLiteral("request"), QStringLiteral("destroy")},
                              {QStringLiteral("room"), room},
                              {QStringLiteral("pin"), pin_}};
    try {
        if (voice_ != nullptr) {
            co_await voice_->send(destroy);
        }
        if (screenWatch_ != nullptr) {
            co_await screenWatch_->send(destroy);
        }
        if (control_ != nullptr) {
            co_await control_->send(destroy);
        }
    } catch (const std::exception &e) {
        say(QStringLiteral("closing the rooms: ") + QString::fromUtf8(e.what()));
    }
    voice_ = nullptr;
    screenWatch_ = nullptr;
    screen_ = nullptr;
    control_ = nullptr;
    session->dispose();
    voiceFeed_.stop();
    ear_.stop();
    say(QStringLiteral("left the gateway"));
}
