/*
 * Registers the account endpoints: sign-in, token refresh, activation, e-mail verification,
 * password reset, profile, locale, device and push-token routes. It also turns the account and
 * token state into JSON and reads it back. Each route lambda reads its body through requireText or
 * requireInteger, which throw FakeBadRequest when a member is missing. It then changes the
 * FakeClient in store_ in place and answers with FakeReply::data or FakeReply::error. Sign-in and
 * refresh fill accessTokens_ and refreshTokens_ through issueTokens, and accountState and
 * restoreAccountState carry those maps by e-mail so they can be reapplied to clients seeded again.
 */
#include <QJsonArray>
#include <QUuid>

#include "fake_backend.h"

// Accounts, tokens, devices and reachability tokens.

namespace {

// Method names shared by every addRoute call below.
const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");

// The body /resetPassword answers inside the data envelope.
QJsonObject ok() {
    return {{QStringLiteral("ok"), true}};
}

}  // namespace

void FakeBackend::addAccountRoutes() {
    // The e-mail arrives in "username". An unknown address and a wrong password get the same 401.
    // A client whose stored password is empty cannot sign in, even by sending an empty password.
    addRoute(QStringLiteral("/login"), kPost, false, [this](Call &call) {
        const QString email = requireText(call.body, QStringLiteral("username"));
        const QString password = requireText(call.body, QStringLiteral("password"));
        FakeClient *client = store_.clientByEmail(email);
        if (client == nullptr || client->password.isEmpty() || client->password != password) {
            return FakeReply::error(401, QStringLiteral("Incorrect email or password"));
        }
        // accountsChanged follows every new session so a listener can save accountState at once.
        const FakeTokens tokens = issueTokens(client->id);
        Q_EMIT accountsChanged();
        return FakeReply::data(QJsonObject{{QStringLiteral("id"), client->id},
                                           {QStringLiteral("accessToken"), tokens.accessToken},
                                           {QStringLiteral("refreshToken"), tokens.refreshToken},
                                           {QStringLiteral("isEmailVerified"), client->isEmailVerified}});
    });

    addRoute(QStringLiteral("/refreshToken"), kPost, false, [this](Call &call) {
        const QString refresh = requireText(call.body, QStringLiteral("refreshToken"));
        const auto found = refreshTokens_.find(refresh);
        if (found == refreshTokens_.end()) {
            return FakeReply::error(401, QStringLiteral("Refresh token is invalid or expired"));
        }
        const qint64 clientId = found.value();
        // Rotation in practice: if refresh token R maps to client 7, the first call erases R and
        // issues a new pair, and a second call with R answers 401.
        refreshTokens_.erase(found);  // rotation: each refresh token works once
        const FakeTokens tokens = issueTokens(clientId);
        Q_EMIT accountsChanged();
        return FakeReply::data(QJsonObject{{QStringLiteral("accessToken"), tokens.accessToken},
                                           {QStringLiteral("refreshToken"), tokens.refreshToken}});
    });

    addRoute(QStringLiteral("/register"), kPost, false, [this](Call &call) {
        const QString code = requireText(call.body, QStringLiteral("activationCode"));
        const QString password = requireText(call.body, QStringLiteral("password"));
        // The first non-deleted client holding this activation code is claimed. An empty stored
        // code never matches, so clients without one cannot be claimed.
        for (FakeClient &client : store_.clients) {
            if (!client.deleted && !client.activationCode.isEmpty() && client.activationCode == code) {
                client.password = password;
                // Clearing the code makes activation single-use.
                client.activationCode.clear();
                Q_EMIT accountsChanged();
                return FakeReply::data(QJsonObject{{QStringLiteral("email"), client.email}});
            }
        }
        return FakeReply::error(400, QStringLiteral("Invalid activation code"));
    });

    addRoute(QStringLiteral("/verifyCode"), kPost, true, [this](Call &call) {
        if (requireText(call.body, QStringLiteral("type")) != u"email") {
            return FakeReply::error(400, QStringLiteral("Unsupported verification type"));
        }
        // The code arrives as a JSON integer and is compared as its decimal text. A stored code
        // with a leading zero, such as "012345", can never match, because 12345 prints as "12345".
        if (QString::number(requireInteger(call.body, QStringLiteral("code"))) != call.client->verificationCode) {
            return FakeReply::error(400, QStringLiteral("Invalid verification code"));
        }
        call.client->isEmailVerified = true;
        Q_EMIT accountsChanged();
        return FakeReply::data(QJsonObject{{QStringLiteral("isEmailVerified"), true}});
    });

    addRoute(QStringLiteral("/requestVerificationCode"), kPost, true, [this](Call &call) {
        if (requireText(call.body, QStringLiteral("type")) != u"email") {
            return FakeReply::error(400, QStringLiteral("Unsupported verification type"));
        }
        // The stored verification code is mailed as it is; no new code is generated.
        Q_EMIT codeMailed(call.client->email, QStringLiteral("verification"), call.client->verificationCode);
        return FakeReply::data(QJsonObject{{QStringLiteral("sent"), true}});
    });

    addRoute(QStringLiteral("/requestPasswordReset"), kPost, false, [this](Call &call) {
        if (FakeClient *client = store_.clientByEmail(requireText(call.body, QStringLiteral("email")))) {
            // Every reset request sets the same fixed code. It is mailed only when the address
            // belongs to a client.
            client->passwordResetCode = QStringLiteral("654321");
            Q_EMIT accountsChanged();
            Q_EMIT codeMailed(client->email, QStringLiteral("password reset"), client->passwordResetCode);
        }
        // The same answer whether or not the address is known.
        return FakeReply::data(QJsonObject{{QStringLiteral("sent"), true}});
    });

    addRoute(QStringLiteral("/resetPassword"), kPost, false, [this](Call &call) {
        // The client is looked up first, but the code and new password are still required. A
        // request missing them answers 400 even for an unknown address.
        FakeClient *client = store_.clientByEmail(requireText(call.body, QStringLiteral("email")));
        const QString code = requireText(call.body, QStringLiteral("passwordResetCode"));
        const QString password = requireText(call.body, QStringLiteral("newPassword"));
        if (client == nullptr || client->passwordResetCode.isEmpty() || client->passwordResetCode != code) {
            return FakeReply::error(400, QStringLiteral("Invalid or expired reset code"));
        }
        client->password = password;
        // Clearing the code makes a reset usable once.
        client->passwordResetCode.clear();
        Q_EMIT accountsChanged();
        return FakeReply::data(ok());
    });

    // The translation tables: public, like the sign-in pages that show them.
    addRoute(QStringLiteral("/getLocales"), kGet, false, [this](Call &) { return FakeReply::data(store_.locales); });

    addRoute(QStringLiteral("/getClient"), kGet, true,
             [](Call &call) { return FakeReply::data(call.client->toJson()); });

    // Only the deleted flag is set; tokens already issued stay in the token maps. The raw body
    // carries a "message" next to "data", which FakeReply::data does not add.
    addRoute(QStringLiteral("/deleteAccount"), kGet, true, [](Call &call) {
        call.client->deleted = true;
        return FakeReply::raw(200, "application/json", R"({"data":{"deleted":true},"message":"Account deleted"})");
    });

    addRoute(QStringLiteral("/updateClientProfilePicture"), kPost, true, [this](Call &call) {
        // Only the first file part named "profilePicture" is stored; other parts are ignored.
        for (const FormPart &part : call.request.formFiles()) {
            if (part.name == u"profilePicture") {
                QJsonObject picture = storeUpload(part);
                call.client->profilePicture = picture;
                return FakeReply::data(QJsonObject{{QStringLiteral("profilePicture"), picture}});
            }
        }
        return FakeReply::error(400, QStringLiteral("profilePicture is required"));
    });

    addRoute(QStringLiteral("/updateClientLanguageCountry"), kPost, true, [](Call &call) {
        // Both fields are overwritten on every call, with whatever optionalTextMember yields for
        // each.
        call.client->language = optionalTextMember(call.body, QStringLiteral("language"));
        call.client->country = optionalTextMember(call.body, QStringLiteral("country"));
        // An unset language or country is echoed as JSON null.
        return FakeReply::data(QJsonObject{
            {QStringLiteral("language"), call.client->language ? QJsonValue(*call.client->language) : QJsonValue()},
            {QStringLiteral("country"), call.client->country ? QJsonValue(*call.client->country) : QJsonValue()}});
    });

    addRoute(QStringLiteral("/getClientGeoInfo"), kGet, true, [](Call &call) {
        return FakeReply::data(QJsonObject{{QStringLiteral("country"), call.client->geoCountry}});
    });

    addRoute(QStringLiteral("/updateDevice"), kPost, true, [](Call &call) {
        const QString deviceId = requireText(call.body, QStringLiteral("deviceId"));
        if (!call.body.value(QStringLiteral("info")).isObject()) {
            throw FakeBadRequest{QStringLiteral("info must be an object")};
        }
        // A second update for the same deviceId replaces the earlier info object.
        call.client->devices.insert(deviceId, call.body.value(QStringLiteral("info")).toObject());
        return FakeReply::data(QJsonObject{{QStringLiteral("deviceId"), deviceId}});
    });

    // Serializes the client's push tokens in their stored order; both push-token routes answer
    // with it.
    auto tokenList = [](const FakeClient &client) {
        QJsonArray list;
        for (const FakePushToken &token : client.pushTokens) {
            list.append(token.toJson());
        }
        return list;
    };

    addRoute(QStringLiteral("/getPushMessageTokens"), kGet, true,
             [tokenList](Call &call) { return FakeReply::data(tokenList(*call.client)); });

    addRoute(QStringLiteral("/setPushMessageTokens"), kPost, true, [tokenList](Call &call) {
        const QJsonValue sent = call.body.value(QStringLiteral("pushMessageTokens"));
        if (!sent.isArray()) {
            throw FakeBadRequest{QStringLiteral("pushMessageTokens must be a list")};
        }
        QList<FakePushToken> &stored = call.client->pushTokens;
        // Removals run before additions. An absent "removeTokens" reads as an empty array, so
        // nothing is removed then.
        for (const QJsonValue &removed : call.body.value(QStringLiteral("removeTokens")).toArray()) {
            stored.removeIf([&](const FakePushToken &token) { return token.token == removed.toString(); });
        }
        for (const QJsonValue &value : sent.toArray()) {
            // One malformed entry aborts with 400, but entries handled before it stay applied.
            const std::optional<FakePushToken> token = FakePushToken::fromJson(value.toObject());
            if (!token) {
                throw FakeBadRequest{QStringLiteral("a token needs \"token\" and \"type\"")};
            }
            // One token per device and type: a new one replaces the old.
            stored.removeIf([&](const FakePushToken &existing) {
                // Example: with {token A, type x, device D} stored, sending {token B, type x,
                // device D} drops A and appends B. Resending A drops the old A first, so it is
                // never duplicated. An entry without a deviceId only replaces an exact token
                // match.
                return existing.token == token->token ||
                       (existing.type == token->type && token->deviceId && existing.deviceId == token->deviceId);
            });
            stored.append(*token);
        }
        return FakeReply::data(tokenList(*call.client));
    });
}

// Clients and tokens are keyed by e-mail rather than id, so they can be matched to clients seeded
// in a later process. A token whose client id is not among the store's clients gets an empty
// e-mail.
QJsonObject FakeBackend::accountState() const {
    QJsonArray clients;
    QHash<qint64, QString> emailOf;
    for (const FakeClient &client : store_.clients) {
        emailOf.insert(client.id, client.email);
        clients.append(QJsonObject{{QStringLiteral("email"), client.email},
                                   {QStringLiteral("password"), client.password},
                                   {QStringLiteral("isEmailVerified"), client.isEmailVerified},
                                   {QStringLiteral("activationCode"), client.activationCode},
                                   {QStringLiteral("verificationCode"), client.verificationCode},
                                   {QStringLiteral("passwordResetCode"), client.passwordResetCode},
                                   {QStringLiteral("deleted"), client.deleted}});
    }
    // Expired access tokens are kept with their flag, so they still answer as expired after a
    // restore.
    QJsonArray access;
    for (auto it = accessTokens_.cbegin(); it != accessTokens_.cend(); ++it) {
        access.append(QJsonObject{{QStringLiteral("token"), it.key()},
                                  {QStringLiteral("email"), emailOf.value(it.value().clientId)},
                                  {QStringLiteral("expired"), it.value().expired}});
    }
    QJsonArray refresh;
    for (auto it = refreshTokens_.cbegin(); it != refreshTokens_.cend(); ++it) {
        refresh.append(
            QJsonObject{{QStringLiteral("token"), it.key()}, {QStringLiteral("email"), emailOf.value(it.value())}});
    }
    return {{QStringLiteral("clients"), clients},
            {QStringLiteral("accessTokens"), access},
            {QStringLiteral("refreshTokens"), refresh}};
}

// Restoring only writes into clients and token maps; tokens already present stay, and a saved
// token with the same text overwrites its entry.
void FakeBackend::restoreAccountState(const QJsonObject &state) {
    for (const QJsonValue &value : state.value(QStringLiteral("clients")).toArray()) {
        const QJsonObject saved = value.toObject();
        FakeClient *client = store_.clientByEmail(saved.value(QStringLiteral("email")).toString());
        // A saved client whose e-mail no longer exists is skipped; no client is created.
        if (client == nullptr) {
            continue;
        }
        // Each field falls back to the client's current value when the saved member is missing or
        // of another type.
        client->password = saved.value(QStringLiteral("password")).toString(client->password);
        client->isEmailVerified = saved.value(QStringLiteral("isEmailVerified")).toBool(client->isEmailVerified);
        client->activationCode = saved.value(QStringLiteral("activationCode")).toString(client->activationCode);
        client->verificationCode = saved.value(QStringLiteral("verificationCode")).toString(client->verificationCode);
        client->passwordResetCode =
            saved.value(QStringLiteral("passwordResetCode")).toString(client->passwordResetCode);
        client->deleted = saved.value(QStringLiteral("deleted")).toBool(client->deleted);
    }
    // Maps a saved entry's e-mail to the id the matching client has in this process.
    auto clientId = [this](const QJsonObject &entry) -> std::optional<qint64> {
        const FakeClient *client = store_.clientByEmail(entry.value(QStringLiteral("email")).toString());
        return client != nullptr ? std::optional<qint64>(client->id) : std::nullopt;
    };
    for (const QJsonValue &value : state.value(QStringLiteral("accessTokens")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString token = entry.value(QStringLiteral("token")).toString();
        // Entries with an empty token or an e-mail that matches no client are dropped.
        if (const auto id = clientId(entry); id && !token.isEmpty()) {
            accessTokens_.insert(token, TokenInfo{*id, entry.value(QStringLiteral("expired")).toBool()});
        }
    }
    for (const QJsonValue &value : state.value(QStringLiteral("refreshTokens")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString token = entry.value(QStringLiteral("token")).toString();
        if (const auto id = clientId(entry); id && !token.isEmpty()) {
            refreshTokens_.insert(token, *id);
        }
    }
}

// Stores an uploaded part in the in-memory files and returns the description endpoints send back.
QJsonObject FakeBackend::storeUpload(const FormPart &part) {
    // A part without a file name is recorded as "upload".
    const QString original = part.fileName.value_or(QStringLiteral("upload"));
    // The stored name is a fresh random UUID written as 32 hex digits without braces or dashes, so
    // repeated uploads of one file never collide.
    const QString stored = QUuid::createUuid().toString(QUuid::Id128);
    store_.files.insert(
        stored, FakeStoredFile{original, part.contentType.isEmpty() ? "application/octet-stream" : part.contentType,
                               part.body});
    // The URL points at this backend's "/files/" path, so the upload can be downloaded again from
    // the same server.
    return {{QStringLiteral("uploadedFileName"), stored},
            {QStringLiteral("originalFileName"), original},
            {QStringLiteral("fileUrl"), origin() + QStringLiteral("/files/") + stored}};
}
