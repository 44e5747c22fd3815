#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "fake_backend_store.h"
#include "mini_http_server.h"
#include "multipart_reader.h"

// One request as the fake backend received it.
struct LoggedRequest {
    QString method;
    QString path;  // the API path, without the "/api/public" prefix
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QJsonValue json;       // the parsed body when it was JSON; undefined otherwise
    QList<FormPart> form;  // the parts when it was multipart

    QByteArray header(const QByteArray &name) const;
    QString bearerToken() const;  // empty without an "Authorization: Bearer" header
    QJsonObject jsonObject() const { return json.toObject(); }
    QList<QPair<QString, QString>> formFields() const;  // the non-file parts, in order
    QList<FormPart> formFiles() const;
};

// What an endpoint (or a script) answers.
struct FakeReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers = {};  // further response headers

    static FakeReply data(const QJsonValue &payload);            // {"data": payload}
    static FakeReply error(int status, const QString &message);  // {"message": message}
    static FakeReply text(int status, const QString &text);      // a text/plain body
    static FakeReply raw(int status, const QByteArray &contentType, const QByteArray &body);
};

struct FakeTokens {
    QString accessToken;
    QString refreshToken;
};

// An in-process stand-in for the service's backend REST API, on 127.0.0.1. It serves
// every endpoint of the client's facade from in-memory data (FakeBackendStore), checks
// bearer tokens as the real service does, lets tests script failures per path, and
// logs every request. Publications the real service would send on the real-time
// channels are emitted as `published` for a real-time fake to forward.
class FakeBackend : public QObject {
    Q_OBJECT
public:
    static inline const QString apiPrefix = QStringLiteral("/api/public");

    explicit FakeBackend(QObject *parent = nullptr);
    ~FakeBackend() override;

    bool start(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    QString origin() const;   // "http://127.0.0.1:<port>"
    QString baseUrl() const;  // origin + "/api/public"

    FakeBackendStore &store() { return store_; }

    // Seeding.
    qint64 addClient(const QString &name, const QString &email, const QString &password, bool emailVerified = true);
    qint64 addAgent(const QString &name);
    qint64 addConversation(const QString &name, const QList<qint64> &clientIds, const QList<qint64> &agentIds,
                           bool isGroup = false);
    qint64 addAgentMessage(qint64 conversationId, qint64 agentId, const QString &content);
    QString addCall(qint64 conversationId, qint64 clientId, qint64 agentId);

    // Tokens: issued by "/login" and "/refreshToken", or directly for a test.
    FakeTokens issueTokens(qint64 clientId);
    void expireAccessTokens();  // every access token issued so far now answers "jwt expired"
    void revokeRefreshTokens();
    bool isValidAccessToken(const QString &token) const;

    // Scripted answers, consumed per path (without the prefix) in the order given,
    // before the endpoint runs. A negative count applies to every later request.
    void scriptReply(const QString &path, const FakeReply &reply, int times = 1);
    void failWithMessage(const QString &path, int status, const QString &message, int times = 1);
    void failExpiredToken(const QString &path, int times = 1);
    void failMalformedEnvelope(const QString &path, int times = 1);
    void stall(const QString &path, int times = 1);  // holds the request without an answer
    void clearScripts();
    int stalledCount() const;
    void releaseStalled();  // drops the held connections
    // Answers of this path go out only after the delay (the request is logged at once).
    void delayReplies(const QString &path, std::chrono::milliseconds delay);

    // Files served under "/files/<name>" (GET and HEAD; uploads land there too).
    // Returns the file's address.
    QString serveFile(const QString &name, const QByteArray &contentType, const QByteArray &bytes);
    // The next `times` answers for that file announce the whole length but send only
    // the first `sent` bytes before closing.
    void truncateFile(const QString &name, qsizetype sent, int times = 1);
    // Answers the next request for that file before the client sends it, on every kept-alive
    // connection that waits for one: the whole length announced, only the first `sent` bytes
    // sent, and the connection closed shortly after the request has come. Qt reads an answer
    // that is there as its request goes out while it still counts the request as waiting, and
    // takes a close it meets then for the end of the body, without an error: a cut only the
    // client's own check catches. (A fast server meets a busy client in the same timing.)
    // Returns how many connections got the answer.
    int cutAnswerAhead(const QString &name, qsizetype sent);
    // GET requests for that file so far (answered or not).
    int fileRequestCount(const QString &name) const { return fileGets_.value(name); }

    // The request log.
    const QList<LoggedRequest> &requests() const { return log_; }
    QList<LoggedRequest> requestsTo(const QString &path) const;
    int countOf(const QString &path) const { return static_cast<int>(requestsTo(path).size()); }
    void clearLog() { log_.clear(); }

    // Accounts and sessions as plain JSON (clients' sign-in fields by e-mail, the tokens
    // issued), for a service that outlives its process; restoring changes only clients
    // that exist by e-mail and adds no one.
    QJsonObject accountState() const;
    void restoreAccountState(const QJsonObject &state);

    // The endpoint table: path -> method. Every path the client's facade calls is in it.
    static QMap<QString, QString> endpointMethods();

Q_SIGNALS:
    void requestLogged(const LoggedRequest &request);
    void published(const QString &channel, const QJsonObject &payload);  // {"event", "eventData"}
    // A code the real service would e-mail: purpose is "verification" or "password reset".
    void codeMailed(const QString &email, const QString &purpose, const QString &code);
    // An account or session changed (registration, verification, reset, sign-in, refresh).
    void accountsChanged();

private:
    struct Call {
        const LoggedRequest &request;
        FakeClient *client;  // the signed-in client, for authenticated endpoints
        QJsonObject body;    // the JSON object body (empty for GET and multipart)
    };
    using Endpoint = std::function<FakeReply(Call &)>;
    struct Route {
        QString method;
        bool authenticated;
        Endpoint endpoint;
    };
    struct Script {
        FakeReply reply;
        bool stall = false;
        int remaining = 1;
    };
    struct TokenInfo {
        qint64 clientId = 0;
        bool expired = false;
    };

    void handle(const HttpRequest &http, HttpResponder responder);
    FakeReply route(const LoggedRequest &request);
    std::optional<Script> takeScript(const QString &path);
    void send(HttpResponder responder, const QString &path, const FakeReply &reply);
    void publish(qint64 conversationId, const QString &event, const QJsonObject &eventData);

    void addRoute(const QString &path, const QString &method, bool authenticated, Endpoint endpoint);
    void addAccountRoutes();
    void addChatRoutes();
    void addRealtimeRoutes();
    void addCallRoutes();

    FakeConversation *conversationFor(Call &call, qint64 conversationId);
    FakeMessage *messageFor(Call &call, qint64 messageId);
    FakeCall *callFor(Call &call, const QString &callId);
    bool mayUseChannel(const FakeClient &client, const QString &channel) const;
    qint64 storeMessage(FakeMessage message);
    QJsonObject storeUpload(const FormPart &part);

    MiniHttpServer server_;
    FakeBackendStore store_;
    QHash<QString, Route> routes_;
    QHash<QString, QList<Script>> scripts_;
    QHash<QString, std::chrono::milliseconds> delays_;
    QList<HttpResponder> stalled_;
    QHash<QString, TokenInfo> accessTokens_;
    QHash<QString, qint64> refreshTokens_;
    QList<LoggedRequest> log_;
    QHash<QString, QPair<qsizetype, int>> truncations_;  // file -> (bytes sent, times)
    QHash<QString, int> fileGets_;
};

// Reading request bodies in endpoints: a missing or mistyped member answers 400.
// (An endpoint may also throw a FakeReply to refuse a request.)
struct FakeBadRequest {
    QString message;
};
qint64 requireInteger(const QJsonObject &body, const QString &key);
QString requireText(const QJsonObject &body, const QString &key);
std::optional<QString> optionalTextMember(const QJsonObject &body, const QString &key);
