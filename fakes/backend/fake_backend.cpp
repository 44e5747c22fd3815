#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

QString randomToken(const QString &prefix) {
    return prefix + QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
}

QByteArray jsonBytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

// ---- records ---------------------------------------------------------------------

QByteArray LoggedRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QString LoggedRequest::bearerToken() const {
    const QByteArray value = header("Authorization");
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

QList<QPair<QString, QString>> LoggedRequest::formFields() const {
    QList<QPair<QString, QString>> fields;
    for (const FormPart &part : form) {
        if (!part.isFile()) {
            fields.append({part.name, QString::fromUtf8(part.body)});
        }
    }
    return fields;
}

QList<FormPart> LoggedRequest::formFiles() const {
    QList<FormPart> files;
    for (const FormPart &part : form) {
        if (part.isFile()) {
            files.append(part);
        }
    }
    return files;
}

FakeReply FakeReply::data(const QJsonValue &payload) {
    return {200, "application/json", jsonBytes(QJsonObject{{QStringLiteral("data"), payload}})};
}

FakeReply FakeReply::error(int status, const QString &message) {
    return {status, "application/json", jsonBytes(QJsonObject{{QStringLiteral("message"), message}})};
}

FakeReply FakeReply::text(int status, const QString &text) {
    return {status, "text/plain; charset=utf-8", text.toUtf8()};
}

FakeReply FakeReply::raw(int status, const QByteArray &contentType, const QByteArray &body) {
    return {status, contentType, body};
}

qint64 requireInteger(const QJsonObject &body, const QString &key) {
    const QJsonValue value = body.value(key);
    if (!value.isDouble()) {
        throw FakeBadRequest{key + QStringLiteral(" must be a number")};
    }
    return value.toInteger();
}

QString requireText(const QJsonObject &body, const QString &key) {
    const QJsonValue value = body.value(key);
    if (!value.isString()) {
        throw FakeBadRequest{key + QStringLiteral(" must be text")};
    }
    return value.toString();
}

std::optional<QString> optionalTextMember(const QJsonObject &body, const QString &key) {
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        throw FakeBadRequest{key + QStringLiteral(" must be text")};
    }
    return value.toString();
}

// ---- server ----------------------------------------------------------------------

FakeBackend::FakeBackend(QObject *parent)
    : QObject(parent),
      server_([this](const HttpRequest &request, HttpResponder responder) { handle(request, std::move(responder)); }) {
    addAccountRoutes();
    addChatRoutes();
    addRealtimeRoutes();
    addCallRoutes();
}

FakeBackend::~FakeBackend() {
    server_.closeAllConnections();
}

bool FakeBackend::start(quint16 port, const QHostAddress &address) {
    return server_.listen(address, port);
}

quint16 FakeBackend::port() const {
    return server_.port();
}

QString FakeBackend::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.port());
}

QString FakeBackend::baseUrl() const {
    return origin() + apiPrefix;
}

void FakeBackend::addRoute(const QString &path, const QString &method, bool authenticated, Endpoint endpoint) {
    routes_.insert(path, Route{method, authenticated, std::move(endpoint)});
}

QMap<QString, QString> FakeBackend::endpointMethods() {
    FakeBackend probe;
    QMap<QString, QString> methods;
    for (auto it = probe.routes_.begin(); it != probe.routes_.end(); ++it) {
        methods.insert(it.key(), it.value().method);
    }
    return methods;
}

void FakeBackend::handle(const HttpRequest &http, HttpResponder responder) {
    const QString fullPath = QString::fromUtf8(http.path());
    if ((http.method == "GET" || http.method == "HEAD") && fullPath.startsWith(QStringLiteral("/files/"))) {
        const QString name = QUrl::fromPercentEncoding(http.path().mid(7));
        const FakeStoredFile file = store_.files.value(name);
        if (http.method == "HEAD") {
            // The server sends the headers of this answer, its length included, without the
            // body; as late as a GET's.
            const int status = file.bytes.isNull() ? 404 : 200;
            const QByteArray type = file.bytes.isNull() ? QByteArray("text/plain") : file.contentType;
            const QByteArray body = file.bytes;
            const auto delay = delays_.value(fullPath, std::chrono::milliseconds(0));
            if (delay.count() == 0) {
                responder.respond(status, type, body);
                return;
            }
            QTimer::singleShot(delay, this,
                               [responder, status, type, body]() mutable { responder.respond(status, type, body); });
            return;
        }
        fileGets_[name] += 1;
        auto truncation = truncations_.find(name);
        if (!file.bytes.isNull() && truncation != truncations_.end() && truncation->second > 0) {
            truncation->second -= 1;
            responder.respondTruncated(200, file.contentType, file.bytes, truncation->first);
            return;
        }
        const auto delay = delays_.value(fullPath, std::chrono::milliseconds(0));
        const FakeReply reply = file.bytes.isNull() ? FakeReply::text(404, QStringLiteral("no such file"))
                                                    : FakeReply::raw(200, file.contentType, file.bytes);
        if (delay.count() == 0) {
            responder.respond(reply.status, reply.contentType, reply.body, reply.headers);
            return;
        }
        QTimer::singleShot(delay, this, [responder, reply]() mutable {
            responder.respond(reply.status, reply.contentType, reply.body, reply.headers);
        });
        return;
    }

    LoggedRequest request;
    request.method = QString::fromUtf8(http.method);
    request.path = fullPath.startsWith(apiPrefix) ? fullPath.mid(apiPrefix.size()) : fullPath;
    request.headers = http.headers;
    request.body = http.body;
    const QByteArray contentType = http.header("Content-Type").toLower();
    if (contentType.startsWith("multipart/form-data")) {
        request.form = readMultipartForm(http.header("Content-Type"), http.body);
    } else if (!http.body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(http.body);
        if (doc.isObject()) {
            request.json = doc.object();
        } else if (doc.isArray()) {
            request.json = doc.array();
        }
    }
    log_.append(request);
    Q_EMIT requestLogged(request);

    if (std::optional<Script> script = takeScript(request.path)) {
        if (script->stall) {
            stalled_.append(std::move(responder));
            return;
        }
        send(std::move(responder), request.path, script->reply);
        return;
    }
    if (!fullPath.startsWith(apiPrefix)) {
        send(std::move(responder), request.path, FakeReply::error(404, QStringLiteral("Not found")));
        return;
    }
    send(std::move(responder), request.path, route(request));
}

FakeReply FakeBackend::route(const LoggedRequest &request) {
    const auto found = routes_.find(request.path);
    if (found == routes_.end()) {
        return FakeReply::error(404, QStringLiteral("Unknown endpoint ") + request.path);
    }
    const Route &target = found.value();
    if (request.method != target.method) {
        return FakeReply::error(405, QStringLiteral("Use ") + target.method + QStringLiteral(" for ") + request.path);
    }
    FakeClient *client = nullptr;
    if (target.authenticated) {
        const QString token = request.bearerToken();
        if (token.isEmpty()) {
            return FakeReply::error(401, QStringLiteral("Token not found"));
        }
        const auto info = accessTokens_.find(token);
        if (info == accessTokens_.end() || !store_.clients.contains(info->clientId) ||
            store_.clients[info->clientId].deleted) {
            return FakeReply::error(401, QStringLiteral("invalid token"));
        }
        if (info->expired) {
            return FakeReply::error(401, QStringLiteral("jwt expired"));
        }
        client = &store_.clients[info->clientId];
    }
    if (request.method == u"POST" && request.form.isEmpty() && !request.json.isObject()) {
        return FakeReply::error(400, QStringLiteral("The body must be a JSON object"));
    }
    Call call{request, client, request.json.toObject()};
    try {
        return target.endpoint(call);
    } catch (const FakeBadRequest &bad) {
        return FakeReply::error(400, bad.message);
    } catch (const FakeReply &refusal) {
        return refusal;
    }
}

void FakeBackend::send(HttpResponder responder, const QString &path, const FakeReply &reply) {
    const auto delay = delays_.value(path, std::chrono::milliseconds(0));
    if (delay.count() > 0) {
        if (delay.count() == 0) {
            responder.respond(reply.status, reply.contentType, reply.body, reply.headers);
            return;
        }
        QTimer::singleShot(delay, this, [responder, reply]() mutable {
            responder.respond(reply.status, reply.contentType, reply.body, reply.headers);
        });
        return;
    }
    responder.respond(reply.status, reply.contentType, reply.body, reply.headers);
}

// ---- scripts ---------------------------------------------------------------------

std::optional<FakeBackend::Script> FakeBackend::takeScript(const QString &path) {
    auto found = scripts_.find(path);
    if (found == scripts_.end() || found->isEmpty()) {
        return std::nullopt;
    }
    Script &front = found->first();
    Script taken = front;
    if (front.remaining > 0 && --front.remaining == 0) {
        found->removeFirst();
    }
    return taken;
}

void FakeBackend::scriptReply(const QString &path, const FakeReply &reply, int times) {
    if (times != 0) {
        scripts_[path].append(Script{reply, false, times});
    }
}

void FakeBackend::failWithMessage(const QString &path, int status, const QString &message, int times) {
    scriptReply(path, FakeReply::error(status, message), times);
}

void FakeBackend::failExpiredToken(const QString &path, int times) {
    scriptReply(path, FakeReply::error(401, QStringLiteral("jwt expired")), times);
}

void FakeBackend::failMalformedEnvelope(const QString &path, int times) {
    scriptReply(path, FakeReply::raw(200, "application/json", R"({"data": {"id": 1,)"), times);
}

void FakeBackend::stall(const QString &path, int times) {
    if (times != 0) {
        scripts_[path].append(Script{FakeReply{}, true, times});
    }
}

QString FakeBackend::serveFile(const QString &name, const QByteArray &contentType, const QByteArray &bytes) {
    store_.files.insert(name, FakeStoredFile{name, contentType, bytes});
    return origin() + QStringLiteral("/files/") + QString::fromUtf8(QUrl::toPercentEncoding(name));
}

void FakeBackend::truncateFile(const QString &name, qsizetype sent, int times) {
    truncations_.insert(name, {sent, times});
}

int FakeBackend::cutAnswerAhead(const QString &name, qsizetype sent) {
    const FakeStoredFile file = store_.files.value(name);
    return server_.answerAheadTruncated(200, file.contentType, file.bytes, sent);
}

void FakeBackend::clearScripts() {
    scripts_.clear();
}

int FakeBackend::stalledCount() const {
    int open = 0;
    for (const HttpResponder &responder : stalled_) {
        open += responder.isOpen() ? 1 : 0;
    }
    return open;
}

void FakeBackend::releaseStalled() {
    const QList<HttpResponder> held = std::exchange(stalled_, {});
    for (HttpResponder responder : held) {
        responder.abort();
    }
}

void FakeBackend::delayReplies(const QString &path, std::chrono::milliseconds delay) {
    delays_.insert(path, delay);
}

QList<LoggedRequest> FakeBackend::requestsTo(const QString &path) const {
    QList<LoggedRequest> matching;
    for (const LoggedRequest &request : log_) {
        if (request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

// ---- seeding and tokens ----------------------------------------------------------

qint64 FakeBackend::addClient(const QString &name, const QString &email, const QString &password, bool emailVerified) {
    FakeClient client;
    client.id = store_.nextId();
    client.name = name;
    client.email = email;
    client.password = password;
    client.isEmailVerified = emailVerified;
    client.createdAt = QDateTime::currentDateTimeUtc();
    store_.clients.insert(client.id, client);
    return client.id;
}

qint64 FakeBackend::addAgent(const QString &name) {
    const qint64 id = store_.nextId();
    store_.agents.insert(id, FakeAgent{id, name});
    return id;
}

qint64 FakeBackend::addConversation(const QString &name, const QList<qint64> &clientIds, const QList<qint64> &agentIds,
                                    bool isGroup) {
    FakeConversation conversation;
    conversation.id = store_.nextId();
    conversation.name = name;
    conversation.clientIds = clientIds;
    conversation.agentIds = agentIds;
    conversation.isGroup = isGroup;
    conversation.createdAt = QDateTime::currentDateTimeUtc();
    store_.conversations.insert(conversation.id, conversation);
    return conversation.id;
}

qint64 FakeBackend::addAgentMessage(qint64 conversationId, qint64 agentId, const QString &content) {
    FakeMessage message;
    message.conversationId = conversationId;
    message.senderAgentId = agentId;
    message.senderName = store_.agentName(agentId);
    message.content = content;
    return storeMessage(std::move(message));
}

QString FakeBackend::addCall(qint64 conversationId, qint64 clientId, qint64 agentId) {
    FakeCall call;
    call.callId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    call.conversationId = conversationId;
    call.clientId = clientId;
    call.agentId = agentId;
    call.startedAt = QDateTime::currentDateTimeUtc();
    store_.calls.insert(call.callId, call);
    return call.callId;
}

qint64 FakeBackend::storeMessage(FakeMessage message) {
    message.id = store_.nextId();
    if (!message.createdAt.isValid()) {
        message.createdAt = QDateTime::currentDateTimeUtc();
    }
    store_.messages.insert(message.id, message);
    return message.id;
}

FakeTokens FakeBackend::issueTokens(qint64 clientId) {
    FakeTokens tokens{randomToken(QStringLiteral("acc-")), randomToken(QStringLiteral("ref-"))};
    accessTokens_.insert(tokens.accessToken, TokenInfo{clientId, false});
    refreshTokens_.insert(tokens.refreshToken, clientId);
    return tokens;
}

void FakeBackend::expireAccessTokens() {
    for (TokenInfo &info : accessTokens_) {
        info.expired = true;
    }
}

void FakeBackend::revokeRefreshTokens() {
    refreshTokens_.clear();
}

bool FakeBackend::isValidAccessToken(const QString &token) const {
    const auto found = accessTokens_.find(token);
    return found != accessTokens_.end() && !found->expired;
}

void FakeBackend::publish(qint64 conversationId, const QString &event, const QJsonObject &eventData) {
    Q_EMIT published(QStringLiteral("chat:") + QString::number(conversationId),
                     QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("eventData"), eventData}});
}
