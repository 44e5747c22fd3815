/*
 * Builds and wires the simulated service in start(): both listeners are bound first, then the
 * account is seeded and a connection token, kept across restarts or made for this run, is given to
 * the real-time server and to the backend's connect-token reply. What the backend publishes is
 * forwarded to the real-time channels, and one ScriptedAgent per seeded agent is created and
 * entered into the presence of its conversations. placeCall later runs at most one AgentCall at a
 * time, sending a ring failure back to the chat and issued secrets to the record.
 */
#include "local_service.h"

#include "agent_log.h"
#include "connection_secret.h"
#include "service_locales.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

LocalService::LocalService(Options options, QObject *parent) : QObject(parent), options_(std::move(options)) {}

bool LocalService::start() {
    // Both ports are bound before anything is seeded, so a taken port fails start() with nothing
    // else set up; the API port is tried first, so when both are taken it is the one reported.
    if (!backend_.start(options_.apiPort)) {
        error_ = QStringLiteral("cannot listen on 127.0.0.1:%1 (is another simulator running?)").arg(options_.apiPort);
        return false;
    }
    if (!realtime_.listen(options_.realtimePort)) {
        error_ = QStringLiteral("cannot listen on 127.0.0.1:%1 for the real-time server").arg(options_.realtimePort);
        return false;
    }
    // account_ supplies the ids used below: the client id for the connection info, the agent ids
    // for the agents and the greeter's agent id.
    account_ = seedSimulator(backend_, options_.email, options_.password);
    backend_.store().locales = serviceLocales(QCoreApplication::applicationDirPath() + QStringLiteral("/assets"));

    // One seeded client: every connect token the backend hands out is this one,
    // known to the real-time server. It outlives a restart of the simulator.
    const QString folder = options_.dataDir.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : options_.dataDir;
    QString problem;
    // A token that can be neither read nor created is not fatal: the run goes on with a per-run
    // token, and an application that outlives a restart then needs a new one.
    std::optional<QString> stored = ConnectionSecret::loadOrCreate(folder, &problem);
    if (!stored) {
        qWarning("velmora-simulator: %s; the real-time token lasts this run only", qPrintable(problem));
        stored = ConnectionSecret::ephemeral();
    }
    realtimeToken_ = *stored;
    // Unlike the token, a secrets record that cannot be opened aborts start(), since a test that
    // asked for it would otherwise search its logs against an empty list.
    if (!options_.secretsRecord.isEmpty()) {
        if (!secrets_.open(options_.secretsRecord, &problem)) {
            error_ = QStringLiteral("cannot keep the issued secrets in ") + problem;
            return false;
        }
        // The seeded token is noted directly; watch() then sweeps the backend's own stores, and
        // note() drops any value it has already written.
        secrets_.note(QStringLiteral("realtime-token"), realtimeToken_);
        secrets_.watch(backend_);
    }
    const QString &token = realtimeToken_;
    // The connection info every join and presence entry carries; a client's connection is on
    // no one channel, so its "channel" is empty.
    const QByteArray info =
        QJsonDocument(QJsonObject{{QStringLiteral("userId"), account_.clientId},
                                  {QStringLiteral("type"), QStringLiteral("client")},
                                  {QStringLiteral("username"), backend_.store().clients.value(account_.clientId).name},
                                  {QStringLiteral("channel"), QString()}})
            .toJson(QJsonDocument::Compact);
    realtime_.addConnectionToken(token, QString::number(account_.clientId), info);
    backend_.scriptReply(QStringLiteral("/getChatConnectToken"),
                         FakeReply::data(QJsonObject{{QStringLiteral("token"), token}}), -1);
    // The backend checks who may use a channel when it hands out a channel token.
    realtime_.setChannelTokensRequired(false);
    // Read after listen(), so with realtimePort 0 the URL carries the port the OS chose.
    backend_.store().chatServiceUrl = realtime_.url().toString();
    // ScriptedAgent publishes by emitting this same backend signal, so its read receipts, typing
    // and answers reach the channels through this forwarding too.
    connect(&backend_, &FakeBackend::published, &realtime_, [this](const QString &channel, const QJsonObject &payload) {
        realtime_.publish(channel, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    });
    presence_ = std::make_unique<AgentPresence>(backend_, realtime_);
    for (const qint64 agentId : std::as_const(account_.agentIds)) {
        auto agent = std::make_unique<ScriptedAgent>(backend_, agentId, options_.agentTiming);
        agent->setCallsAvailable(callsAvailable());
        connect(agent.get(), &ScriptedAgent::callAsked, this, [this, agentId](qint64 conversationId, qint64 clientId) {
            placeCall(conversationId, clientId, agentId);
        });
        agents_[agentId] = std::move(agent);
    }
    for (const FakeConversation &conversation : std::as_const(backend_.store().conversations)) {
        for (const qint64 agentId : conversation.agentIds) {
            presence_->enter(conversation.id, agentId);
        }
    }
    // account_.agentId must be one of account_.agentIds: at() throws std::out_of_range when no
    // agent was made for it.
    greeter_ = std::make_unique<AccountGreeter>(backend_, *agents_.at(account_.agentId), account_.agentId, *presence_);
    return true;
}

void LocalService::placeCall(qint64 conversationId, qint64 clientId, qint64 agentId) {
    // A second request while call_ is set is only logged; the client who asked gets no message
    // about it.
    if (call_) {
        agentLog(QStringLiteral("already in a call; not placing another"));
        return;
    }
    call_ = std::make_unique<AgentCall>(backend_, options_.call, conversationId, clientId, agentId);
    connect(call_.get(), &AgentCall::failedToRing, this, [this, agentId](qint64 conversation) {
        agents_.at(agentId)->say(
            conversation, QStringLiteral("Sorry, I cannot reach the call service right now. Let us go on here."));
    });
    // Each PIN or gateway token the call issues goes straight to the record; when no record was
    // opened, note() returns without writing.
    connect(call_.get(), &AgentCall::secretIssued, &secrets_, &IssuedSecretsRecord::note);
    // Until the deferred reset runs, call_ is still set, so a call asked for in that short gap is
    // refused as already in a call.
    connect(call_.get(), &AgentCall::finished, this, [this] {
        // Not inside its own signal: the call object goes on the next turn.
        QTimer::singleShot(0, this, [this] { call_.reset(); });
    });
    call_->start();
}
